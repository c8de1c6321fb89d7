/*
 * Pins down the time classes by known values: day counts on both sides of the zero date, refused
 * dates, strftime output, the archived bytes, and conversions between local time and UTC. Tests
 * that depend on the time zone use the FixedZone fixture, which changes TZ for the whole process
 * and puts it back. The others work on values that involve no zone.
 */
#include "platform/base/time.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "platform/base/test_support.h"

using basetest::Hex;

namespace {

// Runs the tests of local time in a fixed zone and restores the caller's zone after.
class FixedZone : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // The flag keeps an unset TZ apart from one set to an empty text, so that TearDown can
        // restore either.
        m_hadZone = tz != nullptr;
        // The text is copied because the setenv below may invalidate the pointer that getenv
        // returned.
        if (tz) m_zone = tz;
        setenv("TZ", "UTC", 1);
        // Makes the C library read TZ again; changing the variable alone need not reach every time
        // function.
        tzset();
    }
    void TearDown() override {
        if (m_hadZone) setenv("TZ", m_zone.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool m_hadZone = false;
    std::string m_zone;
};

// Checks each row in both directions. The negative rows show the fraction counting forward from
// midnight: 28 December 1899, 18:00 is -2.75, not -1.25. The last two rows are the years 100 and
// 9999.
TEST(COleDateTimeValue, DayCountsMatchTheCalendar) {
    struct {
        int y, mo, d, h, mi, s;
        double days;
    } rows[] = {
        {1899, 12, 30, 0, 0, 0, 0.0},
        {1899, 12, 31, 0, 0, 0, 1.0},
        {1900, 1, 1, 12, 0, 0, 2.5},
        {1899, 12, 29, 6, 0, 0, -1.25},
        {1899, 12, 28, 18, 0, 0, -2.75},
        {2000, 1, 1, 0, 0, 0, 36526.0},
        {2024, 2, 29, 0, 0, 0, 45351.0},
        {100, 1, 1, 0, 0, 0, -657434.0},
        {9999, 12, 31, 0, 0, 0, 2958465.0},
    };
    for (const auto& r : rows) {
        COleDateTime dt(r.y, r.mo, r.d, r.h, r.mi, r.s);
        EXPECT_EQ(dt.GetStatus(), COleDateTime::valid);
        EXPECT_DOUBLE_EQ(dt.m_dt, r.days) << r.y << "-" << r.mo << "-" << r.d;
        COleDateTime back(r.days);
        EXPECT_EQ(back.GetYear(), r.y);
        EXPECT_EQ(back.GetMonth(), r.mo);
        EXPECT_EQ(back.GetDay(), r.d);
        EXPECT_EQ(back.GetHour(), r.h);
    }
}

TEST(COleDateTimeValue, EveryWholeSecondOfADayComesBackExactly) {
    // A stride of 7 samples 12343 times of the day; as 7 shares no factor with 60, they still take
    // in every value of the seconds.
    for (int second = 0; second < 86400; second += 7) {
        COleDateTime dt(2023, 7, 14, second / 3600, second / 60 % 60, second % 60);
        ASSERT_EQ(dt.GetHour() * 3600 + dt.GetMinute() * 60 + dt.GetSecond(), second);
        ASSERT_EQ(dt.GetDay(), 14);
        // A date in 1850 has a negative count, where a later time makes the number smaller, so
        // rounding has to work in that direction too.
        COleDateTime old(1850, 3, 1, second / 3600, second / 60 % 60, second % 60);
        ASSERT_EQ(old.GetHour() * 3600 + old.GetMinute() * 60 + old.GetSecond(), second);
        ASSERT_EQ(old.GetDay(), 1);
    }
}

// A refused date sets the status to invalid, after which the parts read -1 and Format gives a
// fixed text. A later good date on the same object makes it valid again.
TEST(COleDateTimeValue, ImpossibleDatesAreInvalid) {
    COleDateTime dt;
    EXPECT_NE(dt.SetDateTime(2023, 2, 29, 0, 0, 0), 0);
    EXPECT_EQ(dt.GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(dt.GetYear(), -1);
    EXPECT_EQ(dt.Format("%Y"), "Invalid DateTime");
    EXPECT_NE(dt.SetDateTime(2023, 13, 1, 0, 0, 0), 0);
    EXPECT_NE(dt.SetDateTime(2023, 1, 1, 24, 0, 0), 0);
    EXPECT_EQ(dt.SetDateTime(2024, 2, 29, 23, 59, 59), 0);
    EXPECT_EQ(dt.GetStatus(), COleDateTime::valid);
    // This count lies far beyond 2958465, the last day of the year 9999, so the parts fail
    // although no status was set.
    EXPECT_EQ(COleDateTime(1e12).GetYear(), -1);
}

TEST(COleDateTimeValue, FormatsWithStrftimeCodes) {
    COleDateTime dt(2024, 3, 5, 7, 8, 9);
    EXPECT_EQ(dt.Format("%d/%m/%Y %H:%M:%S"), "05/03/2024 07:08:09");
    // 2024 is a leap year, so 5 March is day 31 + 29 + 5 = 65, which %j pads to three digits.
    EXPECT_EQ(dt.Format("%A %j"), "Tuesday 065");
    // A null value formats as empty text, unlike an invalid one.
    COleDateTime none;
    none.SetStatus(COleDateTime::null);
    EXPECT_EQ(none.Format("%Y"), "");
}

TEST(COleDateTimeArchive, IsTheStatusThenTheDayCountAsADouble) {
    COleDateTime dt(36526.5);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << dt;
        COleDateTime bad;
        bad.SetStatus(COleDateTime::invalid);
        ar << bad;
        ar.Close();
    }
    // Each record takes 12 bytes, least significant byte first. The invalid value still writes its
    // day count, so a reader can take the same length whatever the status.
    EXPECT_EQ(file.GetData(), Hex("00000000 00000000D0D5E140  01000000 0000000000000000"));
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    COleDateTime a, b;
    ar >> a >> b;
    EXPECT_EQ(a, dt);
    EXPECT_EQ(b.GetStatus(), COleDateTime::invalid);
}

TEST_F(FixedZone, COleDateTimeCurrentTimeIsTheLocalWallClock) {
    // In a POSIX zone text a positive number means west of Greenwich, hence UTC minus five.
    // TearDown undoes this change as well.
    setenv("TZ", "EST5", 1);  // five hours behind UTC all year
    tzset();
    // The clock is read on both sides of the call, so the test holds even when a second passes in
    // between.
    std::time_t before = std::time(nullptr);
    COleDateTime now = COleDateTime::GetCurrentTime();
    std::time_t after = std::time(nullptr);
    // The same instant read from UTC minus five hours.
    auto fromUtc = [](std::time_t t) {
        std::tm tm{};
        gmtime_r(&t, &tm);
        return COleDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    };
    EXPECT_GE(now.m_dt, fromUtc(before - 5 * 3600).m_dt);
    EXPECT_LE(now.m_dt, fromUtc(after - 5 * 3600).m_dt);
}

TEST_F(FixedZone, CTimeConvertsLocalPartsBothWays) {
    CTime t(2001, 9, 9, 1, 46, 40);
    // The fixture's zone is UTC, so the local parts must give exactly this count, and FormatGmt
    // below must show the same hour as Format.
    EXPECT_EQ(t.GetTime(), 1000000000);
    EXPECT_EQ(t.GetYear(), 2001);
    EXPECT_EQ(t.GetMonth(), 9);
    EXPECT_EQ(t.GetDay(), 9);
    EXPECT_EQ(t.GetHour(), 1);
    EXPECT_EQ(t.GetMinute(), 46);
    EXPECT_EQ(t.GetSecond(), 40);
    EXPECT_EQ(t.GetDayOfWeek(), 1);  // a Sunday
    EXPECT_EQ(t.Format("%Y-%m-%d %H:%M:%S"), "2001-09-09 01:46:40");
    EXPECT_EQ(t.FormatGmt("%H:%M"), "01:46");
    CTime later = t + CTimeSpan(1, 2, 3, 4);
    // One day, 2 h, 3 min and 4 s are 86400 + 7200 + 180 + 4 = 93784 seconds.
    EXPECT_EQ((later - t).GetTotalSeconds(), 93784);
    EXPECT_TRUE(t < later);
}

TEST(CTimeSpanFormat, PrintsDaysHoursMinutesSeconds) {
    CTimeSpan s(3, 4, 5, 6);
    EXPECT_EQ(s.GetDays(), 3);
    EXPECT_EQ(s.GetHours(), 4);
    EXPECT_EQ(s.GetMinutes(), 5);
    EXPECT_EQ(s.GetSeconds(), 6);
    EXPECT_EQ(s.GetTotalHours(), 76);
    // Days are not padded but the other parts take two digits, and an unknown code such as %X is
    // copied through unchanged.
    EXPECT_EQ(s.Format("%D days %H:%M:%S %% %X"), "3 days 04:05:06 % %X");
}

}  // namespace
