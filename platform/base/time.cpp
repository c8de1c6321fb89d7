/*
 * Converts between calendar fields and three time values: a span in seconds, a time_t shown in
 * local time or GMT, and a day count with a status. The day count goes through SetDateTime on the
 * way in and Split on the way out, both using the same pair of civil-date functions. Formatting of
 * both time types ends in Strftime, which takes a filled std::tm.
 */
#include "platform/base/time.h"

#include <cmath>
#include <string>

#include "platform/base/archive.h"

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr LONGLONG DaysFromCivil(LONGLONG y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls last.
    y -= m <= 2;
    // Division truncates toward zero; taking off 399 first makes it round down for negative years,
    // which keeps yoe within 0 to 399.
    const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1899-12-30, era is 4, yoe 299, doy 304 and doe 109511, so the result is 584388 + 109511
    // - 719468 = -25569.
    return era * 146097 + static_cast<LONGLONG>(doe) - 719468;
}

// The inverse of DaysFromCivil: -25569 becomes 693899, then era 4, doe 109511, yoe 299, doy 304
// and mp 9, which is 1899-12-30.
void CivilFromDays(LONGLONG z, int& y, int& m, int& d) {
    z += 719468;
    const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<LONGLONG>(yoe) + era * 400 + (m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the array directly.
int DaysInMonth(int y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Day 0 of the day count: 30 December 1899.
constexpr LONGLONG kOleEpoch = DaysFromCivil(1899, 12, 30);
// The day counts of 1 January 100 and 31 December 9999, the range the date type covers.
constexpr double kMinDate = -657434.0;
constexpr double kMaxDate = 2958465.99999999;

// strftime returns 0 both for a buffer that is too small and for an empty result, so the buffer
// grows fourfold a try, from 256 bytes to 4 MB, before the result is taken as empty.
CString Strftime(const char* format, const std::tm& tm) {
    if (!format || !*format) return CString();
    std::string buf(256, '\0');
    for (int tries = 0; tries < 8; ++tries) {
        size_t n = std::strftime(buf.data(), buf.size(), format, &tm);
        if (n > 0) {
            buf.resize(n);
            return CString(std::move(buf));
        }
        buf.resize(buf.size() * 4);
    }
    return CString();  // the only formats left here produce nothing at all
}

// localtime_r fills the caller's own struct, not the static one that localtime shares between
// callers.
std::tm LocalTm(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

}  // namespace

// ---- CTimeSpan ----

CTimeSpan::CTimeSpan(LONG days, int hours, int minutes, int seconds)
    : m_span(static_cast<LONGLONG>(days) * 86400 + static_cast<LONGLONG>(hours) * 3600 +
             static_cast<LONGLONG>(minutes) * 60 + seconds) {}

CString CTimeSpan::Format(const char* format) const {
    CString out;
    for (const char* p = format ? format : ""; *p; ++p) {
        // A lone percent sign at the end of the format is copied as it stands.
        if (*p != '%' || !p[1]) {
            out += *p;
            continue;
        }
        CString field;
        switch (*++p) {
            case 'D': field.Format("%lld", static_cast<long long>(GetDays())); break;
            case 'H': field.Format("%02d", static_cast<int>(GetHours())); break;
            case 'M': field.Format("%02d", static_cast<int>(GetMinutes())); break;
            case 'S': field.Format("%02d", static_cast<int>(GetSeconds())); break;
            case '%': field = "%"; break;
            // An unknown code is kept together with its percent sign.
            default: field = CString('%') + *p; break;
        }
        out += field;
    }
    return out;
}

// ---- CTime ----

CTime::CTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving applies; mktime also carries
    // fields out of range, so month 13 becomes January of the next year.
    tm.tm_isdst = -1;
    m_time = std::mktime(&tm);
}

CTime CTime::GetCurrentTime() { return CTime(std::time(nullptr)); }

int CTime::GetYear() const { return LocalTm(m_time).tm_year + 1900; }
int CTime::GetMonth() const { return LocalTm(m_time).tm_mon + 1; }
int CTime::GetDay() const { return LocalTm(m_time).tm_mday; }
int CTime::GetHour() const { return LocalTm(m_time).tm_hour; }
int CTime::GetMinute() const { return LocalTm(m_time).tm_min; }
int CTime::GetSecond() const { return LocalTm(m_time).tm_sec; }
// tm_wday counts from Sunday as 0, so the result runs from 1 for Sunday to 7 for Saturday.
int CTime::GetDayOfWeek() const { return LocalTm(m_time).tm_wday + 1; }

CString CTime::Format(const char* format) const { return Strftime(format, LocalTm(m_time)); }

CString CTime::FormatGmt(const char* format) const {
    std::tm tm{};
    gmtime_r(&m_time, &tm);
    return Strftime(format, tm);
}

// ---- COleDateTime ----
// The day count's whole part is the date (negative before 1899-12-30); its fraction, taken
// without sign, is the time of day.

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    // The month is tested before DaysInMonth is called with it. A refused date resets the value to
    // 0 and marks it invalid, so no earlier date survives.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59) {
        m_dt = 0.0;
        m_status = invalid;
        return 1;
    }
    const LONGLONG days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kOleEpoch;
    const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
    // Before day 0 the time is subtracted, so that the fraction's size still tells the time:
    // 1899-12-29 18:00 is -1 - 0.75 = -1.75.
    m_dt = days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
    m_status = valid;
    return 0;
}

namespace {

struct Parts {
    int year, month, day, hour, minute, second, dayOfWeek, dayOfYear;
};

// The nearest whole second of a valid day count.
bool Split(const COleDateTime& dt, Parts& p) {
    // Written as a negated range test so that a NaN is refused too.
    if (dt.GetStatus() != COleDateTime::valid || !(dt.m_dt >= kMinDate && dt.m_dt <= kMaxDate)) return false;
    double whole;
    // modf gives both parts the sign of the value: -1.75 splits into -1 and -0.75, and fabs below
    // turns the latter into 64800 seconds, 18:00.
    double fraction = std::modf(dt.m_dt, &whole);
    LONGLONG days = static_cast<LONGLONG>(whole);
    LONGLONG seconds = std::llround(std::fabs(fraction) * 86400.0);
    // Rounding can reach a full day: 0.999999 gives 86400 seconds, which becomes midnight of day
    // 1. Adding a day is right for negative counts too, since the whole part alone is the date.
    if (seconds >= 86400) {
        seconds -= 86400;
        days += 1;
    }
    const LONGLONG civil = days + kOleEpoch;
    CivilFromDays(civil, p.year, p.month, p.day);
    p.hour = static_cast<int>(seconds / 3600);
    p.minute = static_cast<int>(seconds / 60 % 60);
    p.second = static_cast<int>(seconds % 60);
    // The remainder is negative before 1970, hence the extra 7. For day 0, civil is -25569 and the
    // remainder -5, giving 6, a Saturday with Sunday as 0.
    p.dayOfWeek = static_cast<int>(((civil % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    p.dayOfYear = static_cast<int>(civil - DaysFromCivil(p.year, 1, 1));
    return true;
}

}  // namespace

COleDateTime COleDateTime::GetCurrentTime() {
    // The clock is read once, so all six fields belong to the same moment.
    std::tm tm = LocalTm(std::time(nullptr));
    return COleDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// This and the getters below give -1 when Split refuses the value, be it null, invalid or out of
// range.
int COleDateTime::GetYear() const { Parts p; return Split(*this, p) ? p.year : -1; }
int COleDateTime::GetMonth() const { Parts p; return Split(*this, p) ? p.month : -1; }
int COleDateTime::GetDay() const { Parts p; return Split(*this, p) ? p.day : -1; }
int COleDateTime::GetHour() const { Parts p; return Split(*this, p) ? p.hour : -1; }
int COleDateTime::GetMinute() const { Parts p; return Split(*this, p) ? p.minute : -1; }
int COleDateTime::GetSecond() const { Parts p; return Split(*this, p) ? p.second : -1; }

CString COleDateTime::Format(const char* format) const {
    // Tested ahead of Split, which refuses null as well and would turn it into the error text.
    if (m_status == null) return CString();
    Parts p;
    if (!Split(*this, p)) return CString("Invalid DateTime");
    std::tm tm{};
    tm.tm_year = p.year - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_hour = p.hour;
    tm.tm_min = p.minute;
    tm.tm_sec = p.second;
    // strftime doesn't derive the weekday or day of the year from the date, so both must be filled
    // in for formats that print them.
    tm.tm_wday = p.dayOfWeek;
    tm.tm_yday = p.dayOfYear;
    tm.tm_isdst = -1;
    return Strftime(format, tm);
}

CArchive& operator<<(CArchive& ar, const COleDateTime& dt) {
    return ar << static_cast<DWORD>(dt.m_status) << dt.m_dt;
}

CArchive& operator>>(CArchive& ar, COleDateTime& dt) {
    DWORD status;
    double value;
    // The order and widths must match operator<<: a 32-bit status, then the double. The value
    // isn't checked here; Split tests its range on use.
    ar >> status >> value;
    dt.m_status = static_cast<COleDateTime::DateTimeStatus>(static_cast<LONG>(status));
    dt.m_dt = value;
    return ar;
}
