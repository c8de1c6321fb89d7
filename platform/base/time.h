// CTime/CTimeSpan (seconds, local time) and COleDateTime (days since 30 December 1899).
#pragma once

#include <ctime>

#include "platform/base/cstring.h"

// Only references to the archive appear in this header, so the name alone is enough here.
class CArchive;

// A signed count of seconds. GetHours, GetMinutes and GetSeconds give what is left below the next
// larger unit, the GetTotal calls the whole span in one unit: 273906 s reads as 3 days, 4 h, 5
// min, 6 s, but as 76 total hours.
class CTimeSpan {
public:
    CTimeSpan() = default;
    explicit CTimeSpan(LONGLONG seconds) : m_span(seconds) {}
    CTimeSpan(LONG days, int hours, int minutes, int seconds);
    LONGLONG GetTotalSeconds() const { return m_span; }
    LONGLONG GetDays() const { return m_span / 86400; }
    // Division truncates toward zero and % keeps the sign, so a negative span has negative parts:
    // -3700 s gives -1 hour, -1 minute and -40 seconds.
    LONG GetHours() const { return static_cast<LONG>(m_span / 3600 % 24); }
    LONG GetMinutes() const { return static_cast<LONG>(m_span / 60 % 60); }
    LONG GetSeconds() const { return static_cast<LONG>(m_span % 60); }
    LONGLONG GetTotalMinutes() const { return m_span / 60; }
    LONGLONG GetTotalHours() const { return m_span / 3600; }
    // %D days, %H hours, %M minutes, %S seconds, %% percent.
    CString Format(const char* format) const;
    bool operator==(const CTimeSpan& o) const { return m_span == o.m_span; }
    bool operator<(const CTimeSpan& o) const { return m_span < o.m_span; }
    bool operator>(const CTimeSpan& o) const { return m_span > o.m_span; }

private:
    LONGLONG m_span = 0;
};

class CTime {
public:
    CTime() = default;
    explicit CTime(std::time_t t) : m_time(t) {}
    CTime(int year, int month, int day, int hour, int minute, int second);  // local time
    static CTime GetCurrentTime();
    std::time_t GetTime() const { return m_time; }
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 = Sunday
    CString Format(const char* format) const;     // strftime, local time
    CString FormatGmt(const char* format) const;  // strftime, UTC
    CTimeSpan operator-(const CTime& o) const { return CTimeSpan(m_time - o.m_time); }
    // Adds elapsed seconds, not calendar days: one day is 86400 s, so the local hour can shift
    // across a daylight saving change.
    CTime operator+(const CTimeSpan& s) const { return CTime(m_time + s.GetTotalSeconds()); }
    bool operator==(const CTime& o) const { return m_time == o.m_time; }
    bool operator<(const CTime& o) const { return m_time < o.m_time; }

private:
    std::time_t m_time = 0;
};

// The whole part of m_dt picks the day and the size of the fraction the time after that day's
// midnight, also below zero: -1.25 is 29 December 1899, 06:00. Negative counts therefore do not
// sort by time within a day.
class COleDateTime {
public:
    enum DateTimeStatus : LONG { valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;  // zero (30 December 1899, midnight), valid
    // Takes the count unchecked and leaves the status valid, even for a count outside the
    // calendar's range.
    explicit COleDateTime(double days) : m_dt(days) {}
    COleDateTime(int year, int month, int day, int hour, int minute, int second);
    static COleDateTime GetCurrentTime();  // local time

    int SetDateTime(int year, int month, int day, int hour, int minute, int second);  // 0 = ok
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    CString Format(const char* format) const;  // strftime formats
    // Compares the doubles exactly, and two invalid values with different day counts are unequal.
    bool operator==(const COleDateTime& o) const { return m_dt == o.m_dt && m_status == o.m_status; }

    double m_dt = 0.0;
    DateTimeStatus m_status = valid;
};

// Archive form: the status as a 32-bit integer, then the day count as a 64-bit double.
CArchive& operator<<(CArchive& ar, const COleDateTime& dt);
CArchive& operator>>(CArchive& ar, COleDateTime& dt);
