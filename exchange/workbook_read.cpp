// Reading workbooks: the cell values and sheet names of a ".xlsx" file (a zip container of XML
// parts) and of a legacy ".xls" file. Everything else a workbook holds is passed over.
//
// Files come from outside: every part is read with a bound on its unpacked size (a small
// archive can unpack to gigabytes), cell references, row numbers, shared-string and style indexes
// and number format ids are checked as whole numbers within their tables, and anything that does
// not hold together makes the whole workbook damaged, the reader saying what and where.
#include <freexl.h>
#include <libxml/xmlreader.h>
#include <zip.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "exchange/child_reader.h"
#include "exchange/workbook.h"
#include "platform/base/file.h"
#include "platform/base/file_checks.h"

namespace {

// Bounds on what one workbook may unpack to: far above any plan database.
constexpr zip_uint64_t kMaxPartBytes = 16u << 20;
// Counted over the whole read, not part by part: three parts of the full 16 MiB come to exactly 48
// MiB and still pass, and one byte more makes the workbook too large.
constexpr zip_uint64_t kMaxTotalBytes = 48u << 20;
// Open refuses a larger ".xlsx" before loading it, and the legacy record readers drop a file above
// it before taking its stream apart.
constexpr size_t kMaxFileBytes = 64u << 20;
// Cells a legacy workbook's sheet may span.
constexpr uint64_t kMaxXlsCells = 4u << 20;
// The most cell styles whose number formats are read.
constexpr size_t kMaxCellStyles = 65536;
// The most cells of a sheet that merged ranges spread their values over.
constexpr uint64_t kMaxMergedCells = 1u << 20;

// zip_discard closes the archive without writing anything back. Held in a unique_ptr, the archive
// is released on each early return of ReadXlsx.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
struct ReaderCloser {
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};

}  // namespace

// Turns one open archive into sheets. Read goes through the parts in a fixed order: the
// relationships give the part names, the workbook part the list of sheets, then the shared texts
// and styles fill the tables that the cells of the sheet parts point into. These tables are only
// added to and the damage flags stay set, so a reader serves one read. It borrows the archive,
// which must stay open as long as the reader is used.
class CXlsxReader {
public:
    explicit CXlsxReader(zip_t* archive) : m_archive(archive) {}

    WorkbookError Read(CWorkbook& workbook);
    // What is damaged, for the user (UTF-8); empty when the reader cannot tell more than "damaged".
    const std::string& Damage() const { return m_damage; }

private:
    // The unpacked part, false when it is missing; sets m_damaged when it is too large or broken.
    bool Part(const std::string& name, std::string& contents);
    // Fills m_targets and, where the relationships name them, m_sharedStringsPart and
    // m_stylesPart. Read needs all three before it can ask for another part by name.
    bool ReadRelationships(const std::string& contents);
    bool ReadWorkbookPart(const std::string& contents);
    bool ReadSharedStrings(const std::string& contents);
    // The number formats of the cell styles; a style whose format shows a date or a time keeps it.
    bool ReadStyles(const std::string& contents);
    // Relies on m_strings, m_dateFormats and m_cellStyles being complete, and on the sheet's name
    // being set, since the damage messages quote it.
    bool ReadSheet(const std::string& contents, CWorkbookSheet& sheet);
    bool SpreadMergedValues(const std::vector<std::string>& ranges, CWorkbookSheet& sheet);
    // Notes what is damaged (the first thing found); answers false, the read's answer.
    bool Damaged(const std::string& what);

    zip_t* m_archive;
    // Bytes unpacked so far, summed over the parts read by this object. It is not reset between
    // parts, which is what makes kMaxTotalBytes a bound on the whole workbook.
    zip_uint64_t m_unpacked = 0;
    // Part answers false both for a missing part and for a broken one; this flag tells them apart,
    // so that a missing optional part can be passed over while a broken one ends the read.
    bool m_damaged = false;
    // Set together with m_damaged, so code that tells "too large" from "damaged" has to test this
    // flag first.
    bool m_tooLarge = false;  // a part, or all of them, beyond the bounds
    std::map<std::string, std::string> m_targets;  // relationship id -> part name
    std::string m_sharedStringsPart;
    // In the order of the workbook part, which becomes the order of the sheets and so their
    // numbers.
    std::vector<std::pair<std::string, std::string>> m_sheets;  // name, relationship id
    // A cell of type "s" holds a position in this table, so an empty text must still take its
    // place: leaving one out would shift every later text to the wrong cells.
    std::vector<std::string> m_strings;
    std::string m_stylesPart;
    // Ends at kMaxCellStyles entries and may thus be shorter than m_cellStyles. A cell whose style
    // lies past its end is read as a plain number.
    std::vector<std::string> m_dateFormats;  // by cell style: the date or time format, else empty
    size_t m_cellStyles = 0;  // the cell styles the styles part holds (beyond those read too)
    // Stays false when there is no styles part. Style indexes are then not held against
    // m_cellStyles, which would be 0 and would refuse each styled cell.
    bool m_stylesRead = false;
    std::string m_damage;
};

bool CXlsxReader::Damaged(const std::string& what)
{
    // The first message stays, because the places that find the damage name the exact cell, while
    // what is reported afterwards may be more general.
    if (m_damage.empty()) {
        m_damage = what;
    }
    m_damaged = true;
    return false;
}

// Replaces `contents` with the unpacked part. A part the archive does not have answers false with
// m_damaged untouched; the other failures set it, and both size bounds set m_tooLarge as well.
// `contents` may hold the beginning of the part after a failure, so it counts only when the answer
// is true.
bool CXlsxReader::Part(const std::string& name, std::string& contents)
{
    contents.clear();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(m_archive, name.c_str(), 0, &stat) != 0) {
        return false;
    }
    // A part that states too large a size is refused before a byte is unpacked. A stated size
    // within the bound, or none at all, settles nothing: the loop below counts again.
    if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > kMaxPartBytes) {
        m_damaged = m_tooLarge = true;
        return false;
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen(m_archive, name.c_str(), 0));
    if (!file) {
        m_damaged = true;
        return false;
    }
    // The size the archive states is not trusted: reading stops at the bound whatever it says.
    char buffer[65536];
    for (;;) {
        zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            m_damaged = true;
            return false;
        }
        if (got == 0) {
            break;
        }
        // Added before the test, so the piece just unpacked counts towards both bounds and is not
        // appended when it goes past either of them.
        m_unpacked += static_cast<zip_uint64_t>(got);
        if (contents.size() + static_cast<size_t>(got) > kMaxPartBytes || m_unpacked > kMaxTotalBytes) {
            m_damaged = m_tooLarge = true;
            return false;
        }
        contents.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

namespace {

// Drops the message: the callers learn of the error from the result of the step that failed.
// Without a handler of its own the reader would fall back to libxml2's general error reporting.
void IgnoreXmlError(void*, xmlErrorPtr) {}

// A streaming reader over a part, quiet about errors (the caller sees them as a failed read),
// never loading anything from outside nor expanding entities.
std::unique_ptr<xmlTextReader, ReaderCloser> XmlReader(const std::string& contents)
{
    // libxml2 takes the length as an int, so a longer text would be cut or turn negative in the
    // cast below. The reader works on the caller's buffer, which must therefore stay unchanged
    // until the reader is gone.
    if (contents.size() > static_cast<size_t>(INT32_MAX)) {
        return nullptr;
    }
    std::unique_ptr<xmlTextReader, ReaderCloser> reader(
        xmlReaderForMemory(contents.data(), static_cast<int>(contents.size()), nullptr, nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (reader) {
        xmlTextReaderSetStructuredErrorHandler(reader.get(), IgnoreXmlError, nullptr);
    }
    return reader;
}

// Steps to the next node: 1 at a node, 0 at the end, -1 for malformed XML or a document type
// declaration (workbooks have none; refusing it keeps entity tricks out).
int Next(xmlTextReader* reader)
{
    // The other functions here step through a part by way of this one and not by xmlTextReaderRead
    // itself, since the refusal of document type declarations sits here.
    int result = xmlTextReaderRead(reader);
    if (result == 1 && xmlTextReaderNodeType(reader) == XML_READER_TYPE_DOCUMENT_TYPE) {
        return -1;
    }
    return result;
}

// The name without its namespace prefix, so that "row" and "x:row" are the same element to the
// readers below, whatever prefix a program writes.
std::string LocalName(xmlTextReader* reader)
{
    const xmlChar* name = xmlTextReaderConstLocalName(reader);
    return name ? reinterpret_cast<const char*>(name) : "";
}

// Leaves `value` as it was when the attribute is missing, so a caller's default survives. libxml2
// hands out a copy of the text, which has to go back through xmlFree once it is taken over.
bool Attribute(xmlTextReader* reader, const char* name, std::string& value)
{
    xmlChar* text = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(name));
    if (text == nullptr) {
        return false;
    }
    value = reinterpret_cast<const char*>(text);
    xmlFree(text);
    return true;
}

bool StartsElement(xmlTextReader* reader, const char* name)
{
    return xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT && LocalName(reader) == name;
}

// The text inside the element the reader stands on (an empty element has none). Text inside
// a nested element named `skip` (phonetic runs) is left out.
bool ElementText(xmlTextReader* reader, std::string& text, const char* skip = nullptr)
{
    text.clear();
    // An empty element such as <v/> has no end tag. Waiting for one would run on into the elements
    // that follow.
    if (xmlTextReaderIsEmptyElement(reader) == 1) {
        return true;
    }
    // Nested elements lie deeper, so the first end tag at this depth is the element's own. The
    // reader is left standing on it, and the caller's next step goes on behind the element.
    int depth = xmlTextReaderDepth(reader);
    // The depth of the element being left out, -1 while none is. Only the end tag at that same
    // depth ends the skipping, so elements nested inside it are left out too.
    int skipping = -1;
    for (;;) {
        if (Next(reader) != 1) {
            return false;
        }
        int type = xmlTextReaderNodeType(reader);
        int here = xmlTextReaderDepth(reader);
        if (type == XML_READER_TYPE_END_ELEMENT && here == depth) {
            return true;
        }
        // An empty element to skip is not entered: it has no end tag that would end the skipping,
        // and the text behind it would be lost.
        if (skip && skipping < 0 && type == XML_READER_TYPE_ELEMENT && LocalName(reader) == skip &&
            xmlTextReaderIsEmptyElement(reader) != 1) {
            skipping = here;
        } else if (skipping >= 0 && type == XML_READER_TYPE_END_ELEMENT && here == skipping) {
            skipping = -1;
        } else if (skipping < 0 && (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                                    type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE)) {
            const xmlChar* value = xmlTextReaderConstValue(reader);
            if (value) {
                text += reinterpret_cast<const char*>(value);
            }
        }
        // Keeps a single text within the bound of a whole part, however many nodes it is pieced
        // together from.
        if (text.size() > kMaxPartBytes) {
            return false;
        }
    }
}

// A part name from a relationship target, relative to the folder "xl/" or absolute.
std::string PartName(const std::string& target)
{
    // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", and "/xl/styles.xml" becomes
    // "xl/styles.xml": the archive holds its names without a leading slash.
    if (!target.empty() && target[0] == '/') {
        return target.substr(1);
    }
    return "xl/" + target;
}

// Calls `take` at each element named `name` of a part; false for malformed XML or when `take`
// refuses an element.
template <typename Take>
bool EachElement(const std::string& contents, const char* name, Take take)
{
    auto reader = XmlReader(contents);
    if (!reader) {
        return false;
    }
    int step;
    // `take` may move the reader on, as ReadSharedStrings does when it reads up to the end tag;
    // the next step then starts from there. Elements match by name at any depth, whatever their
    // parent is.
    while ((step = Next(reader.get())) == 1) {
        if (StartsElement(reader.get(), name) && !take(reader.get())) {
            return false;
        }
    }
    // 0 is the proper end of the part. A negative step means the text broke off or was malformed,
    // so what `take` has gathered must not be used.
    return step == 0;
}

}  // namespace

bool CXlsxReader::ReadRelationships(const std::string& contents)
{
    return EachElement(contents, "Relationship", [this](xmlTextReader* reader) {
        std::string id, target, type;
        // A relationship without an id or a target makes the whole part fail. The type is optional
        // here: without one, the entry can still serve a sheet.
        if (!Attribute(reader, "Id", id) || !Attribute(reader, "Target", target)) {
            return false;
        }
        Attribute(reader, "Type", type);
        // An id given twice keeps its last target.
        m_targets[id] = PartName(target);
        // Only the end of the type is compared, since it is a long address whose front part
        // differs between the variants of the format.
        const std::string shared = "/sharedStrings";
        if (type.size() >= shared.size() && type.compare(type.size() - shared.size(), shared.size(), shared) == 0) {
            m_sharedStringsPart = PartName(target);
        }
        const std::string styles = "/styles";
        if (type.size() >= styles.size() && type.compare(type.size() - styles.size(), styles.size(), styles) == 0) {
            m_stylesPart = PartName(target);
        }
        return true;
    });
}

bool CXlsxReader::ReadWorkbookPart(const std::string& contents)
{
    return EachElement(contents, "sheet", [this](xmlTextReader* reader) {
        std::string name;
        if (!Attribute(reader, "name", name)) {
            return false;
        }
        // Asked for by namespace and not as "r:id", because the prefix is the writing program's
        // choice. A sheet without this id could not be traced to its part, so the part is refused.
        xmlChar* id = xmlTextReaderGetAttributeNs(
            reader, reinterpret_cast<const xmlChar*>("id"),
            reinterpret_cast<const xmlChar*>("http://schemas.openxmlformats.org/officeDocument/2006/relationships"));
        if (id == nullptr) {
            return false;
        }
        m_sheets.emplace_back(name, reinterpret_cast<const char*>(id));
        xmlFree(id);
        return true;
    });
}

bool CXlsxReader::ReadSharedStrings(const std::string& contents)
{
    return EachElement(contents, "si", [this](xmlTextReader* reader) {
        std::string text;
        // Gathers the text over all formatted runs of the entry: runs "Pl" and "an" give "Plan".
        // Leaving out "rPh" keeps the reading aids of East Asian text from being added to the text
        // itself.
        if (!ElementText(reader, text, "rPh")) {
            return false;
        }
        m_strings.push_back(std::move(text));
        return true;
    });
}


namespace {

// The built-in number formats that show a date or a time, as the file format defines them.
const std::map<int, std::string>& BuiltInDateFormats()
{
    // A cell style can use these ids without the styles part describing them. ReadStyles starts
    // from a copy of this table and lays the file's own formats over it.
    static const std::map<int, std::string> formats = {
        {14, "mm-dd-yy"}, {15, "d-mmm-yy"}, {16, "d-mmm"}, {17, "mmm-yy"}, {18, "h:mm AM/PM"},
        {19, "h:mm:ss AM/PM"}, {20, "h:mm"}, {21, "h:mm:ss"}, {22, "m/d/yy h:mm"}, {45, "mm:ss"},
        {46, "h:mm:ss"}, {47, "mm:ss"},
    };
    return formats;
}

// A format code shows a date or a time when, outside quotes, escapes and brackets, it holds a
// day, month, year, hour or second letter.
bool ShowsDate(const std::string& format)
{
    // In `0.00" m"` the m is quoted and in "[Red]0.00" the d is in brackets, so neither counts as
    // a date; "yyyy-mm-dd" does at its first letter. A quote or bracket that is not closed ends
    // the search with false.
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '"') {
            i = format.find('"', i + 1);
            if (i == std::string::npos) return false;
        } else if (c == '\\' || c == '_' || c == '*') {
            // The character behind a backslash, "_" or "*" is a literal, a width or a filler, so
            // it is passed over even when it is a date letter.
            ++i;
        } else if (c == '[') {
            i = format.find(']', i + 1);
            if (i == std::string::npos) return false;
        } else if (std::strchr("dDmMyYhHsS", c) != nullptr) {
            return true;
        }
    }
    return false;
}

// A date and time serial number (days from 1899-12-30) as a date format shows it: the day,
// month, year, hour, minute and second fields and the literal text between them.
std::string ShownDate(double serial, const std::string& format)
{
    static const char* const kMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                                          "August", "September", "October", "November", "December"};
    static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                        "Saturday"};
    // 2958465 is 9999-12-31, the last day a sheet can show. Outside the range the answer is an
    // empty text, and ReadSheet then stores the plain number.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465.0) {
        return {};
    }
    const auto days = static_cast<long>(std::floor(serial));
    // Rounded to the nearest second, as most times have no exact binary fraction: cutting them off
    // would show some a second early. For 45000.75 the rest is 0.75 * 86400 = 64800 seconds, hour
    // 18.
    long seconds = std::lround((serial - static_cast<double>(days)) * 86400.0);
    // Civil date from days since 1970-01-01 (serial 25569).
    long z = days - 25569 + 719468;
    // Counts in eras of 400 years (146097 days) and in years that begin on March 1, which puts the
    // leap day last. Serial 45000 gives z = 738899, era 5, doe 8414, yoe 23 and doy 14.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months counted from March as 0, so mp 10 and 11 are January and February of the next
    // calendar year; hence the 1 added to the year below. With doy 14, mp is 0, the day 15 and the
    // month 3: 2023-03-15.
    const long mp = (5 * doy + 2) / 153;
    const long day = doy - (153 * mp + 2) / 5 + 1;
    const long month = mp < 10 ? mp + 3 : mp - 9;
    const long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // Adding 11 does two things: it makes a negative remainder positive, and it puts day 0 on
    // index 4, Thursday. Serial 45000 has remainder 6, and 17 % 7 = 3 is Wednesday.
    const long weekday = ((days - 25569) % 7 + 11) % 7;  // 1970-01-01 was a Thursday
    const long hour = seconds / 3600;
    const long minute = seconds / 60 % 60;
    seconds %= 60;
    // Looked up ahead of the loop, because the marker usually stands behind the hour whose form it
    // changes.
    const bool twelveHours = format.find("AM/PM") != std::string::npos || format.find("am/pm") != std::string::npos;
    std::string shown;
    bool afterHour = false;  // an "m" after an hour is a minute
    // Each turn takes a run of equal letters, upper and lower case alike, whose length picks the
    // form. Serial 45000.75 with "yyyy-mm-dd hh:mm" gives "2023-03-15 18:00": the first "mm" is
    // the month, the second follows an hour and is the minute. Each branch must move `i` on, or
    // the loop would not end.
    for (size_t i = 0; i < format.size();) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        size_t run = 1;
        while (i + run < format.size() && std::tolower(static_cast<unsigned char>(format[i + run])) == c) ++run;
        // Pads with zeros to `width` but cuts nothing: 5 at width 2 is "05", and 12 at width 1
        // stays "12".
        const auto number = [&](long value, size_t width) {
            std::string digits = std::to_string(value);
            if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
            shown += digits;
        };
        if (format[i] == '"') {
            const size_t end = format.find('"', i + 1);
            // The quotes themselves are not shown. An unclosed quote takes the rest of the format
            // as its text.
            shown += format.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? format.size() : end + 1;
            continue;
        }
        if (format[i] == '\\' && i + 1 < format.size()) {
            shown += format[i + 1];
            i += 2;
            continue;
        }
        if (format[i] == '[') {
            // What stands in brackets (a colour, a locale) is dropped and not shown. An unclosed
            // bracket ends the format.
            const size_t end = format.find(']', i);
            i = end == std::string::npos ? format.size() : end + 1;
            continue;
        }
        // Has to come before the single letters: otherwise the "A" would be copied as literal text
        // and the "M" behind it read as a month or a minute.
        if (format.compare(i, 5, "AM/PM") == 0 || format.compare(i, 5, "am/pm") == 0) {
            shown += hour < 12 ? "AM" : "PM";
            i += 5;
            continue;
        }
        if (c == 'y') {
            // One or two letters show the last two digits of the year ("23"), more of them all
            // four ("2023").
            number(run <= 2 ? year % 100 : year, run <= 2 ? 2 : 4);
        } else if (c == 'm' && (afterHour || format.find_first_of("sS", i + run) == i + run + 1)) {
            // An "m" is also a minute when a seconds field stands one character behind it. In
            // "mm:ss" the run ends at position 2 and the "s" is at 3, so no hour is needed.
            // Clearing the flag lets a later "m" be a month again.
            number(minute, run);
            afterHour = false;
        } else if (c == 'm') {
            if (run >= 3) {
                // Three letters give the short name ("Mar"), four or more the full one ("March").
                // The days below follow the same rule.
                shown += run == 3 ? std::string(kMonths[month - 1]).substr(0, 3) : kMonths[month - 1];
            } else {
                number(month, run);
            }
        } else if (c == 'd') {
            if (run >= 3) {
                shown += run == 3 ? std::string(kDays[weekday]).substr(0, 3) : kDays[weekday];
            } else {
                number(day, run);
            }
        } else if (c == 'h') {
            // On a twelve-hour clock hour 0 and hour 12 both show as 12, and hour 13 as 1.
            number(twelveHours ? (hour % 12 == 0 ? 12 : hour % 12) : hour, run);
            afterHour = true;
        } else if (c == 's') {
            number(seconds, run);
        } else {
            // Copied from the format and not from `c`, which is in lower case, so literal letters
            // keep their case.
            shown.append(format, i, run);
        }
        i += run;
    }
    return shown;
}

// "B12" -> row 12, column 2; false for anything else or a place past the sheet's limits.
bool ParseReference(const std::string& reference, int& row, int& column)
{
    size_t i = 0;
    long c = 0;
    // Letters are digits from 1 to 26 in base 26: "AB" is 1 * 26 + 2 = 28. Three letters reach
    // past the last column "XFD" (16384), so a fourth is left for the row number, where it fails.
    // Small letters are refused.
    while (i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z' && i < 3) {
        c = c * 26 + (reference[i] - 'A' + 1);
        ++i;
    }
    if (i == 0 || c > CWorkbookSheet::kMaxColumn || i == reference.size()) {
        return false;
    }
    long r = 0;
    const char* end = reference.data() + reference.size();
    auto [last, error] = std::from_chars(reference.data() + i, end, r);
    // The number must use up the rest of the text, so "B12x" fails. A leading zero is refused, and
    // a minus sign, which from_chars takes, falls to the test for 1. `row` and `column` are set
    // only once everything holds.
    if (error != std::errc{} || last != end || reference[i] == '0' || r < 1 || r > CWorkbookSheet::kMaxRow) {
        return false;
    }
    row = static_cast<int>(r);
    column = static_cast<int>(c);
    return true;
}

// The cell as the user finds it on the sheet: row 12, column 28 -> "AB12".
std::string CellName(int row, int column)
{
    std::string letters;
    // The letters have no zero, hence the c - 1: column 26 gives 25, "Z", and then (26 - 1) / 26 =
    // 0 ends the loop, where a plain division would go on to another letter.
    for (int c = column; c > 0; c = (c - 1) / 26) {
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    }
    return letters + std::to_string(row);
}

// A merged cell shows its value across every cell it covers: each of them reads it (a label
// merged over several rows names every row). `spread` counts the cells given a value so far;
// ranges beyond the bound are left as they are.
void SpreadMerged(CWorkbookSheet& sheet, int firstRow, int firstColumn, int lastRow, int lastColumn, uint64_t& spread)
{
    if (lastRow < firstRow || lastColumn < firstColumn) {
        return;
    }
    // A copy of the top left cell, taken before the sheet is changed. The cells of the sheet must
    // all be in place by now, as a value arriving later would not be spread.
    const WorkbookCell value = sheet.Cell(firstRow, firstColumn);
    const uint64_t cells =
        static_cast<uint64_t>(lastRow - firstRow + 1) * static_cast<uint64_t>(lastColumn - firstColumn + 1);
    // The whole area counts, filled cells included: a merge of one full column (1048576 rows) uses
    // up the bound alone. A range that does not fit is left unspread without an error, and a
    // smaller one behind it may still fit.
    if (value.kind == WorkbookCell::Kind::Empty || spread + cells > kMaxMergedCells) {
        return;
    }
    spread += cells;
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = firstColumn; c <= lastColumn; ++c) {
            // A covered cell that has a value of its own keeps it. This passes over the top left
            // cell as well.
            if (sheet.Cell(r, c).kind != WorkbookCell::Kind::Empty) {
                continue;
            }
            if (value.kind == WorkbookCell::Kind::Text) {
                sheet.SetUtf8Text(r, c, value.text);
            } else {
                sheet.SetNumber(r, c, value.number);
            }
        }
    }
}

// A whole number as an attribute holds an index or an id: digits only, within the type's range.
// Anything else ("-1", "abc", "", "99999999999" for an int) is no number, never taken as 0.
template <typename Whole>
bool ParseWhole(const std::string& text, Whole& value)
{
    const char* end = text.data() + text.size();
    // from_chars takes a minus sign for signed types, so the first character is tested here. For
    // "12ab" the answer is false although `value` may already hold 12: it counts only when the
    // answer is true.
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return false;
    }
    auto [last, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && last == end;
}

bool ParseNumber(const std::string& text, double& number)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto [last, error] = std::from_chars(begin, end, number);
    // from_chars does not depend on the locale, so "474.25" reads the same on a system that writes
    // a decimal comma. A number followed by anything else is refused.
    return error == std::errc{} && last == end;
}

}  // namespace

bool CXlsxReader::ReadStyles(const std::string& contents)
{
    const std::string part = "the styles part \"" + m_stylesPart + "\"";
    auto reader = XmlReader(contents);
    if (!reader) {
        return Damaged(part + " cannot be read");
    }
    // The file's own formats replace built-in ones with the same id. One that shows no date is
    // entered as an empty text, which takes a built-in date format out of use as well.
    std::map<int, std::string> formats = BuiltInDateFormats();
    std::vector<int> styleFormats;
    // The styles part holds <xf> elements in other lists too. Cells index the ones in <cellXfs>,
    // so counting those outside it would shift the indexes.
    int cellStyles = -1;  // the depth of <cellXfs> while the reader is inside it
    int step;
    while ((step = Next(reader.get())) == 1) {
        xmlTextReader* r = reader.get();
        std::string id, code;
        int number = 0;
        if (StartsElement(r, "numFmt") && Attribute(r, "numFmtId", id) && Attribute(r, "formatCode", code)) {
            if (!ParseWhole(id, number)) {
                return Damaged(part + " gives the number format id \"" + id + "\", which is no number");
            }
            formats[number] = ShowsDate(code) ? code : std::string();
        } else if (StartsElement(r, "cellXfs") && xmlTextReaderIsEmptyElement(r) != 1) {
            cellStyles = xmlTextReaderDepth(r);
        } else if (cellStyles >= 0 && xmlTextReaderNodeType(r) == XML_READER_TYPE_END_ELEMENT &&
                   xmlTextReaderDepth(r) == cellStyles) {
            cellStyles = -1;
        } else if (cellStyles >= 0 && StartsElement(r, "xf")) {
            // A style without a format has the general one (0).
            if (Attribute(r, "numFmtId", id) && !ParseWhole(id, number)) {
                return Damaged(part + ", cell style " + std::to_string(m_cellStyles) + ": the number format id \"" +
                               id + "\" is no number");
            }
            // Styles beyond the cap are still counted below, so that a cell pointing to one of
            // them is not taken for damaged; it just has no date format.
            if (styleFormats.size() < kMaxCellStyles) {
                styleFormats.push_back(number);
            }
            ++m_cellStyles;
        }
    }
    if (step != 0) {
        return Damaged(part + " is not well-formed XML");
    }
    // Resolved after the whole part is read, so it does not matter whether the formats or the
    // styles come first in it.
    for (const int format : styleFormats) {
        const auto found = formats.find(format);
        m_dateFormats.push_back(found == formats.end() ? std::string() : found->second);
    }
    m_stylesRead = true;
    return true;
}

bool CXlsxReader::ReadSheet(const std::string& contents, CWorkbookSheet& sheet)
{
    auto reader = XmlReader(contents);
    if (!reader) {
        return false;
    }
    xmlTextReader* r = reader.get();
    const std::string where = "Sheet \"" + sheet.m_name + "\"";
    int row = 0;
    int column = 0;
    std::vector<std::string> merged;  // the merged ranges ("A6:A8")
    int step;
    while ((step = Next(r)) == 1) {
        if (StartsElement(r, "row")) {
            std::string number;
            // A row without a number follows the one before it; the first such row is 1.
            long value = row + 1;
            if (Attribute(r, "r", number) && !ParseWhole(number, value)) {
                return Damaged(where + ": the row number \"" + number + "\" is no number");
            }
            if (value < 1 || value > CWorkbookSheet::kMaxRow) {
                return Damaged(where + ": row " + std::to_string(value) + " is not a row of a sheet (1 to " +
                               std::to_string(CWorkbookSheet::kMaxRow) + ")");
            }
            // The column starts over, so that the first cell without a reference lands in column
            // 1.
            row = static_cast<int>(value);
            column = 0;
            continue;
        }
        if (StartsElement(r, "mergeCell")) {
            std::string range;
            if (!Attribute(r, "ref", range)) {
                return Damaged(where + ": a merged range gives no cells");
            }
            // Only collected here: the values are spread once the whole sheet is read, when the
            // top left cells are sure to have theirs.
            merged.push_back(std::move(range));
            continue;
        }
        if (!StartsElement(r, "c")) {
            continue;
        }
        std::string reference, type;
        // A reference sets both row and column, and cells without one count on from there: after
        // "C5" the next is D5. Without any row before it, a cell has no place and the sheet is
        // damaged.
        if (Attribute(r, "r", reference)) {
            if (!ParseReference(reference, row, column)) {
                return Damaged(where + ": the cell reference \"" + reference + "\" is not a cell of a sheet");
            }
        } else if (row < 1 || ++column > CWorkbookSheet::kMaxColumn) {
            return Damaged(where + ": a cell without a reference lies outside any row or past the last column");
        }
        const std::string cell = where + ", cell " + CellName(row, column);
        Attribute(r, "t", type);
        // A cell without a style has the first one.
        std::string style;
        // Index 0 for a cell without a style, so such a cell shows a date when the first style has
        // a date format.
        size_t styleIndex = 0;
        const bool styled = Attribute(r, "s", style);
        if (styled && !ParseWhole(style, styleIndex)) {
            return Damaged(cell + ": the cell style \"" + style + "\" is no number");
        }
        if (styled && m_stylesRead && styleIndex >= m_cellStyles) {
            return Damaged(cell + ": the cell style " + style + " is not one of the workbook's " +
                           std::to_string(m_cellStyles) + " cell styles");
        }
        std::string value;
        bool hasValue = false;
        std::string inlineText;
        bool hasInline = false;
        // A cell without content, one that only carries a style, has nothing to step into and is
        // left out of the sheet further down.
        if (xmlTextReaderIsEmptyElement(r) != 1) {
            int depth = xmlTextReaderDepth(r);
            for (;;) {
                if (Next(r) != 1) {
                    return Damaged(cell + ": the sheet is not well-formed XML there");
                }
                if (xmlTextReaderNodeType(r) == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(r) == depth) {
                    // The reader now stands on the cell's end tag. Values are used only after
                    // this, so it does not matter in what order the cell's elements come.
                    break;
                }
                if (StartsElement(r, "v")) {
                    if (!ElementText(r, value)) {
                        return Damaged(cell + ": the sheet is not well-formed XML there");
                    }
                    hasValue = true;
                } else if (StartsElement(r, "is")) {
                    if (!ElementText(r, inlineText, "rPh")) {
                        return Damaged(cell + ": the sheet is not well-formed XML there");
                    }
                    hasInline = true;
                }
            }
        }
        // Handled before the test for a value, because an inline text comes in <is> and not in
        // <v>.
        if (type == "inlineStr") {
            if (hasInline) {
                sheet.SetUtf8Text(row, column, inlineText);
            }
            continue;
        }
        if (!hasValue) {
            continue;
        }
        if (type == "s") {
            size_t index = 0;
            // Without a shared strings part the table is empty and any index fails, so a cell that
            // needs the missing part is reported as damage at that cell.
            if (!ParseWhole(value, index) || index >= m_strings.size()) {
                return Damaged(cell + ": the shared text \"" + value + "\" is not one of the workbook's " +
                               std::to_string(m_strings.size()) + " shared texts");
            }
            // Stored as read: a leading apostrophe is part of the text here.
            sheet.m_cells[{row, column}].value = WorkbookCell{WorkbookCell::Kind::Text, m_strings[index], 0.0};
        } else if (type == "str" || type == "e") {
            // The stored result of a text formula, or an error such as "#N/A", is kept as the text
            // it is.
            sheet.m_cells[{row, column}].value = WorkbookCell{WorkbookCell::Kind::Text, value, 0.0};
        } else if (type.empty() || type == "n" || type == "b") {
            double number = 0.0;
            if (!ParseNumber(value, number)) {
                return Damaged(cell + ": the value \"" + value + "\" is no number");
            }
            // A date is read as the text the cell shows, as the user sees it.
            const bool date = type != "b" && styleIndex < m_dateFormats.size() && !m_dateFormats[styleIndex].empty();
            // ShownDate answers empty for a serial number outside its range, and the cell then
            // falls back to the number. A truth value (type "b") is left as 1 or 0 even under a
            // date style.
            const std::string shown = date ? ShownDate(number, m_dateFormats[styleIndex]) : std::string();
            if (!shown.empty()) {
                sheet.m_cells[{row, column}].value = WorkbookCell{WorkbookCell::Kind::Text, shown, 0.0};
            } else {
                sheet.SetNumber(row, column, number);
            }
        } else {
            return Damaged(cell + ": the cell type \"" + type + "\" is none a workbook has");
        }
    }
    if (step != 0) {
        return Damaged(where + " is not well-formed XML");
    }
    return SpreadMergedValues(merged, sheet);
}

bool CXlsxReader::SpreadMergedValues(const std::vector<std::string>& ranges, CWorkbookSheet& sheet)
{
    // Counted for each sheet anew, so a sheet with many merges takes nothing away from the next
    // one.
    uint64_t spread = 0;
    for (const std::string& range : ranges) {
        const size_t colon = range.find(':');
        int firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;
        // A range that does not parse or runs backwards makes the workbook damaged, while one that
        // is merely too large is left unspread by SpreadMerged.
        if (colon == std::string::npos || !ParseReference(range.substr(0, colon), firstRow, firstColumn) ||
            !ParseReference(range.substr(colon + 1), lastRow, lastColumn) || lastRow < firstRow ||
            lastColumn < firstColumn) {
            return Damaged("Sheet \"" + sheet.m_name + "\": the merged range \"" + range +
                           "\" is not a range of cells (\"A6:A8\")");
        }
        SpreadMerged(sheet, firstRow, firstColumn, lastRow, lastColumn, spread);
    }
    return true;
}

// The order of the parts matters: the relationships name the others, and the shared texts and
// styles must be loaded before a sheet, whose cells hold only indexes into them. `workbook` is
// assigned at the very end, so a failed read leaves the caller's workbook as it was.
WorkbookError CXlsxReader::Read(CWorkbook& workbook)
{
    std::string contents;
    if (!Part("xl/_rels/workbook.xml.rels", contents) || !ReadRelationships(contents)) {
        return WorkbookError::Damaged;
    }
    // `contents` is used again for each part; what is needed from it is copied into the members
    // before the next Part call replaces it.
    if (!Part("xl/workbook.xml", contents) || !ReadWorkbookPart(contents) || m_sheets.empty()) {
        return WorkbookError::Damaged;
    }
    if (!m_sharedStringsPart.empty()) {
        if (Part(m_sharedStringsPart, contents)) {
            if (!ReadSharedStrings(contents)) {
                return WorkbookError::Damaged;
            }
        } else if (m_damaged) {
            // Reached only when the part is there but cannot be read. A missing one is passed
            // over, since a workbook of numbers needs no shared texts.
            return WorkbookError::Damaged;
        }
    }
    // A workbook without a styles part shows its dates as numbers; nothing else depends on them.
    // A styles part that is there is read whole, or the workbook is damaged.
    if (!m_stylesPart.empty() && Part(m_stylesPart, contents)) {
        if (!ReadStyles(contents)) {
            return WorkbookError::Damaged;
        }
    } else if (m_tooLarge) {
        return WorkbookError::TooLarge;
    } else if (m_damaged) {
        return WorkbookError::Damaged;
    }
    std::vector<CWorkbookSheet> sheets;
    for (const auto& [name, id] : m_sheets) {
        auto target = m_targets.find(id);
        // Unlike the two optional parts, a sheet's part must be there. The size is asked about
        // first, because a part that is too large would otherwise be reported as broken.
        if (target == m_targets.end() || !Part(target->second, contents)) {
            if (m_tooLarge) {
                return WorkbookError::TooLarge;
            }
            Damaged("Sheet \"" + name + "\": its part " +
                    (target == m_targets.end() ? "is not named" : "\"" + target->second + "\" is missing or broken"));
            return WorkbookError::Damaged;
        }
        CWorkbookSheet sheet;
        sheet.m_name = name;
        if (!ReadSheet(contents, sheet)) {
            return WorkbookError::Damaged;
        }
        sheets.push_back(std::move(sheet));
    }
    workbook.m_sheets = std::move(sheets);
    return WorkbookError::None;
}

WorkbookError CWorkbook::ReadXlsx(const uint8_t* data, size_t size, CWorkbook& workbook, std::string* damage)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads from it directly, so `data` has to
    // outlive the archive.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        return WorkbookError::Damaged;
    }
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!archive) {
        // The archive takes over the source only when it opens, so it is freed by hand on this
        // path alone; freeing it after a success would release it twice.
        zip_source_free(source);
        return WorkbookError::Damaged;
    }
    CXlsxReader reader(archive.get());
    const WorkbookError read = reader.Read(workbook);
    if (damage) {
        *damage = read == WorkbookError::Damaged ? reader.Damage() : std::string();
    }
    return read;
}

namespace {

// The legacy reader's cells cross from the child process as records: per sheet 'S', its name
// and its cells; per cell 'N' with a number or 'T' with a text, after its row and column. The
// parent reads them as it reads any file from outside.
void PutU32(std::string& out, uint32_t value)
{
    // Lowest byte first, whatever the machine's own order, to match the shifts in
    // CXlsRecords::U32: 300 goes out as 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

void PutText(std::string& out, const char* text)
{
    // The length goes first, so the reading side needs no end mark. The text itself ends at its
    // first zero byte.
    const size_t length = std::strlen(text);
    PutU32(out, static_cast<uint32_t>(length));
    out.append(text, length);
}

// Reads the records from front to back. Each method answers false when too few bytes are left, and
// m_at does not pass the end, so the subtractions of m_at from the size cannot wrap. After a false
// the place within a record is lost and the reading has to stop. It keeps a reference, so the
// bytes must outlive it.
class CXlsRecords {
public:
    explicit CXlsRecords(const std::string& bytes) : m_bytes(bytes) {}
    bool AtEnd() const { return m_at == m_bytes.size(); }
    bool Byte(char& value)
    {
        if (m_at >= m_bytes.size()) {
            return false;
        }
        value = m_bytes[m_at++];
        return true;
    }
    bool U32(uint32_t& value)
    {
        if (m_bytes.size() - m_at < 4) {
            return false;
        }
        value = 0;
        for (int k = 0; k < 4; ++k) {
            value |= static_cast<uint32_t>(static_cast<uint8_t>(m_bytes[m_at++])) << (8 * k);
        }
        return true;
    }
    bool Text(std::string& value)
    {
        uint32_t length = 0;
        // The length is held against what is left before anything is allocated, so a false length
        // of 4 GB costs nothing.
        if (!U32(length) || m_bytes.size() - m_at < length) {
            return false;
        }
        value.assign(m_bytes, m_at, length);
        m_at += length;
        return true;
    }
    bool Number(double& value)
    {
        if (m_bytes.size() - m_at < sizeof value) {
            return false;
        }
        // Copied in the machine's own byte order, as the cell writers put it in; both processes
        // run on the same machine. memcpy is used because m_at need not be aligned for a double.
        std::memcpy(&value, m_bytes.data() + m_at, sizeof value);
        m_at += sizeof value;
        return true;
    }

private:
    const std::string& m_bytes;
    size_t m_at = 0;
};

// ---- Formula results: the library passes formula cells over, so their values are read from the
// file's workbook stream here (in the child as well). Every offset and length is checked; a file
// that does not hold together gives no formula values, never a read outside it.

uint32_t LoadU32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (int k = 3; k >= 0; --k) {
        value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(k)]);
    }
    return value;
}

uint16_t LoadU16(const std::string& bytes, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// The compound file's streams: sectors chained through the allocation table.
class CCompoundFile {
public:
    explicit CCompoundFile(const std::string& bytes) : m_bytes(bytes) {}

    // The stream named `name` (ASCII), false when there is none or the file is damaged.
    bool Stream(const char* name, std::string& contents)
    {
        // 512 bytes cover every fixed header field read below: the last, the table of 109 sector
        // numbers from 0x4C, ends at 76 + 436 = 512.
        if (m_bytes.size() < 512) {
            return false;
        }
        const uint16_t shift = LoadU16(m_bytes, 0x1E);
        const uint16_t miniShift = LoadU16(m_bytes, 0x20);
        // Sectors of 128 to 65536 bytes. The lower end leaves room for a directory entry and keeps
        // m_sector / 4 above zero; the upper one keeps the shifts within their type.
        if (shift < 7 || shift > 16 || miniShift > shift) {
            return false;
        }
        m_sector = size_t{1} << shift;
        if (!ReadAllocation()) {
            return false;
        }
        std::string directory;
        // The directory's length is not known beforehand, so its chain is followed to the end
        // mark.
        if (!Chain(m_table, LoadU32(m_bytes, 0x30), m_sector, SIZE_MAX, directory, true)) {
            return false;
        }
        const size_t cutoff = LoadU32(m_bytes, 0x38);
        std::string root;
        for (size_t at = 0; at + 128 <= directory.size(); at += 128) {
            const uint16_t nameBytes = LoadU16(directory, at + 64);
            const uint8_t type = static_cast<uint8_t>(directory[at + 66]);
            const uint32_t start = LoadU32(directory, at + 116);
            const uint32_t size = LoadU32(directory, at + 120);
            // The root entry comes first in the directory. Its content holds the small sectors of
            // all short streams, so it is loaded before an entry that may need it.
            if (type == 5 && at == 0) {
                if (!Chain(m_table, start, m_sector, size, root, false)) {
                    return false;
                }
                continue;
            }
            if (type != 2 || nameBytes > 64 || !SameName(directory, at, nameBytes, name)) {
                continue;
            }
            // Streams from the cutoff up use full sectors of the file. Shorter ones sit in small
            // sectors inside the root's content, chained through a table of their own that is
            // loaded only when needed.
            if (size >= cutoff) {
                return Chain(m_table, start, m_sector, size, contents, false);
            }
            std::vector<uint32_t> miniTable;
            std::string miniBytes;
            if (!Chain(m_table, LoadU32(m_bytes, 0x3C), m_sector, SIZE_MAX, miniBytes, true)) {
                return false;
            }
            for (size_t k = 0; k + 4 <= miniBytes.size(); k += 4) {
                miniTable.push_back(LoadU32(miniBytes, k));
            }
            return MiniChain(miniTable, root, start, size_t{1} << miniShift, size, contents);
        }
        return false;
    }

private:
    // Table values from here upwards mark an end or an unused entry and are not sector numbers.
    static constexpr uint32_t kEnd = 0xFFFFFFFE;

    static bool SameName(const std::string& directory, size_t at, uint16_t nameBytes, const char* name)
    {
        const size_t length = std::strlen(name);
        // The stored length counts bytes of two-byte characters and includes the closing zero:
        // "Workbook" must say (8 + 1) * 2 = 18.
        if (nameBytes != (length + 1) * 2) {
            return false;
        }
        for (size_t k = 0; k < length; ++k) {
            if (LoadU16(directory, at + 2 * k) != static_cast<uint8_t>(name[k])) {
                return false;
            }
        }
        return true;
    }

    bool SectorAt(uint32_t sector, size_t& at) const
    {
        // The header fills the place of one sector, so sector 0 starts at m_sector. The test only
        // says that the sector begins inside the file; callers that need the whole of it check its
        // end too.
        at = (static_cast<size_t>(sector) + 1) * m_sector;
        return sector < kEnd && at < m_bytes.size();
    }

    bool ReadAllocation()
    {
        std::vector<uint32_t> tableSectors;
        // The header names the first 109 sectors of the allocation table; larger files go on in
        // the linked sectors read below.
        for (size_t k = 0; k < 109; ++k) {
            const uint32_t sector = LoadU32(m_bytes, 0x4C + 4 * k);
            if (sector < kEnd) {
                tableSectors.push_back(sector);
            }
        }
        uint32_t extra = LoadU32(m_bytes, 0x44);
        // There cannot be more linked sectors than the file has room for, so links that run in a
        // circle end here.
        for (size_t guard = 0; extra < kEnd && guard < m_bytes.size() / m_sector; ++guard) {
            size_t at = 0;
            if (!SectorAt(extra, at) || at + m_sector > m_bytes.size()) {
                return false;
            }
            // The last entry of such a sector is the link to the next one: with 512 bytes, 127
            // sector numbers and one link.
            for (size_t k = 0; k + 1 < m_sector / 4; ++k) {
                const uint32_t sector = LoadU32(m_bytes, at + 4 * k);
                if (sector < kEnd) {
                    tableSectors.push_back(sector);
                }
            }
            extra = LoadU32(m_bytes, at + m_sector - 4);
        }
        // The table sectors are joined in the order they are listed, so that m_table[n] names the
        // sector that follows sector n.
        for (const uint32_t sector : tableSectors) {
            size_t at = 0;
            if (!SectorAt(sector, at) || at + m_sector > m_bytes.size()) {
                return false;
            }
            for (size_t k = 0; k < m_sector / 4; ++k) {
                m_table.push_back(LoadU32(m_bytes, at + 4 * k));
            }
        }
        return !m_table.empty();
    }

    // The sectors of a chain from `start`, cut to `size` bytes (or whole with `whole`).
    bool Chain(const std::vector<uint32_t>& table, uint32_t start, size_t sectorSize, size_t size,
               std::string& out, bool whole) const
    {
        out.clear();
        uint32_t sector = start;
        for (size_t guard = 0; sector < kEnd; ++guard) {
            size_t at = 0;
            // A chain with more steps than the table has entries runs in a circle and is refused.
            // A sector number without a table entry is refused as well, before it is used as an
            // index.
            if (guard > table.size() || !SectorAt(sector, at) || sector >= table.size()) {
                return false;
            }
            // The last sector of a file may be cut short, so only what is there is taken.
            out.append(m_bytes, at, std::min(sectorSize, m_bytes.size() - at));
            sector = table[sector];
            if (!whole && out.size() >= size) {
                break;
            }
        }
        if (!whole) {
            // 5000 bytes in sectors of 512 take ten of them, 5120 bytes, cut back to 5000. A chain
            // that ends before `size` is damage.
            if (out.size() < size) {
                return false;
            }
            out.resize(size);
        }
        return true;
    }

    static bool MiniChain(const std::vector<uint32_t>& table, const std::string& root, uint32_t start,
                          size_t sectorSize, size_t size, std::string& out)
    {
        out.clear();
        uint32_t sector = start;
        for (size_t guard = 0; sector < kEnd && out.size() < size; ++guard) {
            // Small sectors count from the start of the root's content, with no header before
            // them, so there is no + 1 as in SectorAt.
            const size_t at = static_cast<size_t>(sector) * sectorSize;
            if (guard > table.size() || sector >= table.size() || at + sectorSize > root.size()) {
                return false;
            }
            out.append(root, at, sectorSize);
            sector = table[sector];
        }
        if (out.size() < size) {
            return false;
        }
        out.resize(size);
        return true;
    }

    const std::string& m_bytes;
    size_t m_sector = 512;
    std::vector<uint32_t> m_table;
};

// A merged range, rows and columns from 1.
struct MergedRange {
    uint32_t firstRow;
    uint32_t firstColumn;
    uint32_t lastRow;
    uint32_t lastColumn;
};

void PutMergedRanges(std::string& out, const std::vector<std::vector<MergedRange>>& merged, size_t sheet)
{
    // A file whose stream could not be read gives no ranges at all; its sheets are then sent
    // without any.
    if (sheet >= merged.size()) {
        return;
    }
    // The order of the four values is the one SheetsFromXlsRecords reads them back in, and differs
    // from the order in the file.
    for (const MergedRange& range : merged[sheet]) {
        out += 'M';
        for (const uint32_t value : {range.firstRow, range.firstColumn, range.lastRow, range.lastColumn}) {
            PutU32(out, value);
        }
    }
}

// One stored formula result, its row and column counted from 1. `text` says which of the two
// values holds; a text with an empty `utf8` is an empty text and is passed on as such.
struct FormulaValue {
    uint32_t row;
    uint32_t column;
    bool text;
    double number;
    std::string utf8;
};

// A string of a STRING record: its length, a flags byte (bit 0: two bytes a character), then
// the characters, into UTF-8.
bool BiffString(const std::string& data, std::string& utf8)
{
    if (data.size() < 3) {
        return false;
    }
    const uint16_t count = LoadU16(data, 0);
    const bool wide = (static_cast<uint8_t>(data[2]) & 1) != 0;
    // Checked for the whole string at once: 10 wide characters need 3 + 20 = 23 bytes. The loop
    // below can then index without further tests.
    if (data.size() < 3 + static_cast<size_t>(count) * (wide ? 2 : 1)) {
        return false;
    }
    utf8.clear();
    for (size_t k = 0; k < count; ++k) {
        uint32_t c = wide ? LoadU16(data, 3 + 2 * k) : static_cast<uint8_t>(data[3 + k]);
        if (c >= 0xD800 && c <= 0xDFFF) {
            c = '?';
        }
        // One, two or three bytes by the size of the character: 0xE9 becomes C3 A9.
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | c >> 6);
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | c >> 12);
            utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return true;
}

// An error value as the spreadsheet shows it.
std::string XlsErrorText(uint8_t code)
{
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#N/A";
    }
}

// The formula results of each worksheet, in the order of the workbook's worksheets.
std::vector<std::vector<FormulaValue>> XlsFormulaValues(const std::string& path,
                                                        std::vector<std::vector<MergedRange>>& merged)
{
    // `sheets` and `merged` each get one entry per worksheet in the same step, so one index serves
    // both. `merged` is only added to, so the caller passes it in empty.
    std::vector<std::vector<FormulaValue>> sheets;
    std::string bytes;
    if (!AfxReadFile(AfxPathFromOs(path), bytes)) {
        // An unreadable file becomes an empty one, which Stream refuses as too short: the result
        // is no formula values, not a failed read.
        bytes.clear();
    }
    std::string stream;
    CCompoundFile compound(bytes);
    if (bytes.size() > kMaxFileBytes || !compound.Stream("Workbook", stream)) {
        return sheets;
    }
    // A record is a type and a length of two bytes each, then the data. One that would reach past
    // the stream answers false and ends the loop using it. The loops move on by 4 + data.size(),
    // so `data` must stay unchanged within a turn.
    const auto record = [&stream](size_t at, uint16_t& type, std::string& data) {
        if (at + 4 > stream.size()) {
            return false;
        }
        type = LoadU16(stream, at);
        const size_t length = LoadU16(stream, at + 2);
        if (at + 4 + length > stream.size()) {
            return false;
        }
        data.assign(stream, at + 4, length);
        return true;
    };
    // The worksheets' places, from the global records up to their end.
    std::vector<uint32_t> places;
    uint16_t type = 0;
    std::string data;
    for (size_t at = 0; record(at, type, data) && type != 0x000A; at += 4 + data.size()) {
        // Byte 5 tells the kind of sheet. Only kind 0 is taken, since the results are kept by the
        // order of the worksheets.
        if (type == 0x0085 && data.size() >= 6 && data[5] == 0) {
            places.push_back(LoadU32(data, 0));
        }
    }
    for (const uint32_t place : places) {
        std::vector<FormulaValue>& values = sheets.emplace_back();
        std::vector<MergedRange>& ranges = merged.emplace_back();
        // True while the last entry of `values` is a text formula whose text has not come yet. The
        // entry is already in the list, so it must be filled in or taken out again before another
        // is added.
        bool awaitingText = false;
        size_t guard = 0;
        for (size_t at = place; record(at, type, data) && type != 0x000A && ++guard < kMaxXlsCells;
             at += 4 + data.size()) {
            if (type == 0x00E5 && data.size() >= 2) {
                // MERGEDCELLS: a count, then first row, last row, first column, last column of each.
                const size_t count = LoadU16(data, 0);
                for (size_t k = 0; k < count && 2 + 8 * k + 8 <= data.size(); ++k) {
                    const size_t at8 = 2 + 8 * k;
                    // The file gives both rows before both columns, counted from 0, while
                    // MergedRange goes corner by corner from 1: "A6:A8" is stored as 5, 7, 0, 0
                    // and becomes 6, 1, 8, 1.
                    ranges.push_back({LoadU16(data, at8) + 1u, LoadU16(data, at8 + 4) + 1u, LoadU16(data, at8 + 2) + 1u,
                                      LoadU16(data, at8 + 6) + 1u});
                }
                continue;
            }
            if (type == 0x0207 && awaitingText) {
                // Goes to the entry added last, which is the waiting one. A text that cannot be
                // read takes its cell out, so it does not pass for an empty text.
                if (!BiffString(data, values.back().utf8)) {
                    values.pop_back();
                }
                awaitingText = false;
                continue;
            }
            // A record other than the text came next, so the waiting formula gets none and is
            // taken out before this record is looked at.
            if (awaitingText) {
                values.pop_back();
                awaitingText = false;
            }
            if (type != 0x0006 || data.size() < 14) {
                continue;
            }
            FormulaValue value{static_cast<uint32_t>(LoadU16(data, 0)) + 1, static_cast<uint32_t>(LoadU16(data, 2)) + 1,
                               false, 0.0, {}};
            // The result takes bytes 6 to 13. 0xFFFF in its last two marks a result that is no
            // number, with its kind in byte 6; a double with those upper bits would not be a
            // finite number, so the two cannot be confused.
            if (LoadU16(data, 12) != 0xFFFF) {
                std::memcpy(&value.number, data.data() + 6, sizeof value.number);
                if (std::isfinite(value.number)) {
                    values.push_back(value);
                }
                continue;
            }
            switch (static_cast<uint8_t>(data[6])) {
            case 0:  // a text, in the STRING record that follows
                value.text = true;
                values.push_back(value);
                awaitingText = true;
                break;
            case 1:  // a truth value
                value.number = data[8] != 0 ? 1.0 : 0.0;
                values.push_back(value);
                break;
            case 3:  // an empty text
                value.text = true;
                values.push_back(value);
                break;
            case 2:  // an error value, read as the text the cell shows
                value.text = true;
                value.utf8 = XlsErrorText(static_cast<uint8_t>(data[8]));
                values.push_back(value);
                break;
            default:
                break;
            }
        }
        // The sheet ended while a text was still awaited; without this the cell would be read as
        // empty text.
        if (awaitingText) {
            values.pop_back();
        }
    }
    return sheets;
}

// The workbook stream's records as (type, payload).
std::vector<std::pair<uint16_t, std::string>> BiffRecords(const std::string& stream, size_t from)
{
    std::vector<std::pair<uint16_t, std::string>> records;
    // A record that would reach past the stream ends the list, and those before it are kept. A
    // place beyond the stream gives an empty list.
    for (size_t at = from; at + 4 <= stream.size() && records.size() < kMaxXlsCells;) {
        const uint16_t type = LoadU16(stream, at);
        const size_t length = LoadU16(stream, at + 2);
        if (at + 4 + length > stream.size()) {
            break;
        }
        records.emplace_back(type, stream.substr(at + 4, length));
        at += 4 + length;
        // The end record itself is still in the list; what lies behind it belongs to another
        // sheet.
        if (type == 0x000A) {
            break;
        }
    }
    return records;
}

// The shared strings: each a length, flags, optional run and extension counts, its characters,
// then its runs and extension; characters that go on in a CONTINUE record start again with a
// flags byte there.
bool SharedStrings(const std::vector<std::pair<uint16_t, std::string>>& records, size_t sst,
                   std::vector<std::string>& strings)
{
    // Pointers into `records`, which must not change while the strings are read. The record at
    // `sst` and the continuations right behind it are read as one run of bytes.
    std::vector<const std::string*> parts{&records[sst].second};
    for (size_t k = sst + 1; k < records.size() && records[k].first == 0x003C; ++k) {
        parts.push_back(&records[k].second);
    }
    size_t part = 0;
    size_t at = 8;
    // Moves past used-up records and tells whether `need` bytes lie together in the current one. A
    // field split over two records is refused. It has to be asked before each read, as `at` may
    // stand at a record's end.
    const auto next = [&](size_t need) {
        while (part < parts.size() && at >= parts[part]->size()) {
            ++part;
            at = 0;
        }
        return part < parts.size() && at + need <= parts[part]->size();
    };
    if (parts[0]->size() < 8) {
        return false;
    }
    // The first 8 bytes hold two counts, and the second is the number of strings in the table. It
    // is not used to reserve memory, since a false count would then cost what it claims.
    const uint32_t unique = LoadU32(*parts[0], 4);
    for (uint32_t n = 0; n < unique && strings.size() < kMaxXlsCells; ++n) {
        if (!next(3)) {
            return false;
        }
        const uint16_t count = LoadU16(*parts[part], at);
        uint8_t flags = static_cast<uint8_t>((*parts[part])[at + 2]);
        at += 3;
        size_t runs = 0;
        size_t extension = 0;
        if ((flags & 8) != 0) {
            if (!next(2)) return false;
            runs = LoadU16(*parts[part], at);
            at += 2;
        }
        if ((flags & 4) != 0) {
            if (!next(4)) return false;
            extension = LoadU32(*parts[part], at);
            at += 4;
        }
        std::string characters;  // as a STRING record holds them: length, flags, characters
        std::string utf8;
        for (size_t done = 0; done < count;) {
            // The characters go on in the next record, whose first byte says anew whether they are
            // one or two bytes wide: one string can change its width midway.
            if (at >= parts[part]->size()) {
                if (!next(1)) return false;
                flags = static_cast<uint8_t>((*parts[part])[at]);
                ++at;
            }
            const size_t width = (flags & 1) != 0 ? 2 : 1;
            const size_t room = (parts[part]->size() - at) / width;
            const size_t take = std::min<size_t>(count - done, room);
            // Characters are still owed but not one fits in the rest of the record. Going on would
            // loop without end.
            if (take == 0) return false;
            // Dressed up as a STRING record (length, flags, characters), so that BiffString does
            // the decoding. `take` is at most 65535, so two bytes hold its length.
            std::string piece(3, '\0');
            piece[0] = static_cast<char>(take & 0xFF);
            piece[1] = static_cast<char>(take >> 8);
            piece[2] = static_cast<char>(flags & 1);
            piece.append(*parts[part], at, take * width);
            std::string decoded;
            if (!BiffString(piece, decoded)) return false;
            utf8 += decoded;
            at += take * width;
            done += take;
        }
        // Runs and extension are passed over, across records if need be.
        for (size_t skip = runs * 4 + extension; skip > 0;) {
            // Formatting runs take 4 bytes each. Unlike characters, this data continues in the
            // next record without a flags byte.
            if (!next(1)) return false;
            const size_t step = std::min(skip, parts[part]->size() - at);
            at += step;
            skip -= step;
        }
        strings.push_back(std::move(utf8));
    }
    return true;
}

double RkNumber(uint32_t rk)
{
    double value = 0.0;
    // Bit 1 marks a whole number in the upper 30 bits; otherwise those are the top bits of a
    // double whose rest is zero. Bit 0 asks for a division by 100. So 189703 is 47425 with both
    // bits set and gives 474.25.
    if ((rk & 2) != 0) {
        value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) != 0 ? value / 100.0 : value;
}

// Takes rows and columns counted from 0 and writes them from 1. A FormulaValue already counts from
// 1, so its callers take 1 off first.
void PutNumberCell(std::string& out, uint32_t row, uint32_t column, double number)
{
    out += 'N';
    PutU32(out, row + 1);
    PutU32(out, column + 1);
    out.append(reinterpret_cast<const char*>(&number), sizeof number);
}

void PutTextCell(std::string& out, uint32_t row, uint32_t column, const std::string& utf8)
{
    out += 'T';
    PutU32(out, row + 1);
    PutU32(out, column + 1);
    PutU32(out, static_cast<uint32_t>(utf8.size()));
    out += utf8;
}

// The cells of a workbook the library opens without a handle (it answers so for a workbook
// holding an empty text, as LibreOffice writes one): read from the records themselves.
bool ReadXlsCellsOwn(const std::string& path, const std::vector<std::vector<FormulaValue>>& formulas,
                     const std::vector<std::vector<MergedRange>>& merged, std::string& out)
{
    std::string bytes;
    if (!AfxReadFile(AfxPathFromOs(path), bytes)) {
        bytes.clear();
    }
    std::string stream;
    CCompoundFile compound(bytes);
    if (bytes.size() > kMaxFileBytes || !compound.Stream("Workbook", stream)) {
        return false;
    }
    const auto globals = BiffRecords(stream, 0);
    std::vector<std::string> strings;
    std::vector<std::pair<uint32_t, std::string>> sheets;  // place, name
    for (size_t k = 0; k < globals.size(); ++k) {
        const auto& [type, data] = globals[k];
        // Cells name a shared text by its index, so a table that cannot be read whole fails the
        // file; going on could put wrong texts into cells.
        if (type == 0x00FC && !SharedStrings(globals, k, strings)) {
            return false;
        }
        if (type == 0x0085 && data.size() >= 8 && data[5] == 0) {
            std::string piece = data.substr(6);
            // "Plan" arrives as 04, flags, characters and becomes 04 00, flags, characters, the
            // form BiffString reads.
            piece.insert(1, 1, '\0');  // a one-byte length, as a two-byte one
            std::string name;
            if (!BiffString(piece, name)) {
                return false;
            }
            sheets.emplace_back(LoadU32(data, 0), name);
        }
    }
    if (sheets.empty()) {
        return false;
    }
    uint64_t cells = 0;
    for (size_t sheet = 0; sheet < sheets.size(); ++sheet) {
        const auto& [place, name] = sheets[sheet];
        out += 'S';
        PutText(out, name.c_str());
        const auto records = BiffRecords(stream, place);
        for (size_t k = 0; k < records.size(); ++k) {
            const auto& [type, data] = records[k];
            if (data.size() < 6 || ++cells > kMaxXlsCells) {
                continue;
            }
            const uint32_t row = LoadU16(data, 0);
            const uint32_t column = LoadU16(data, 2);
            std::string text;
            if (type == 0x00FD && data.size() >= 10) {
                const uint32_t index = LoadU32(data, 6);
                // An index outside the table fails the whole read, as the ".xlsx" reader does with
                // a shared text it does not have.
                if (index >= strings.size()) return false;
                PutTextCell(out, row, column, strings[index]);
            } else if (type == 0x0204 && BiffString(data.substr(6), text)) {
                PutTextCell(out, row, column, text);
            } else if (type == 0x0203 && data.size() >= 14) {
                double number = 0.0;
                std::memcpy(&number, data.data() + 6, sizeof number);
                if (std::isfinite(number)) PutNumberCell(out, row, column, number);
            } else if (type == 0x027E && data.size() >= 10) {
                PutNumberCell(out, row, column, RkNumber(LoadU32(data, 6)));
            } else if (type == 0x00BD) {
                // One record for several cells in a row: 4 bytes of row and first column, 6 bytes
                // per cell, 2 bytes at the end. With 24 bytes `at` is 4, 10 and 16, giving three
                // neighbouring columns. The size is at least 6 here, so taking off 2 cannot wrap.
                for (size_t at = 4; at + 6 <= data.size() - 2; at += 6) {
                    PutNumberCell(out, row, column + static_cast<uint32_t>((at - 4) / 6), RkNumber(LoadU32(data, at + 2)));
                }
            } else if (type == 0x0205 && data.size() >= 8 && data[7] == 0) {
                // Byte 7 is 0 for a truth value in byte 6. With any other value byte 6 is an error
                // code, handled in the next branch.
                PutNumberCell(out, row, column, data[6] != 0 ? 1.0 : 0.0);
            } else if (type == 0x0205 && data.size() >= 8) {
                PutTextCell(out, row, column, XlsErrorText(static_cast<uint8_t>(data[6])));
            }
        }
        // Written behind the stored cells: when the parent meets the same place twice, the later
        // record wins.
        if (sheet < formulas.size()) {
            for (const FormulaValue& value : formulas[sheet]) {
                if (value.text) {
                    PutTextCell(out, value.row - 1, value.column - 1, value.utf8);
                } else {
                    PutNumberCell(out, value.row - 1, value.column - 1, value.number);
                }
            }
        }
        // Must come last for the sheet, since the parent spreads a range as soon as it meets it
        // and needs the values in place by then.
        PutMergedRanges(out, merged, sheet);
    }
    return true;
}

// Runs in the child: the library reads the file, every cell it yields becomes a record.
bool ReadXlsRecords(const std::string& path, std::string& out)
{
    std::vector<std::vector<MergedRange>> merged;
    const std::vector<std::vector<FormulaValue>> formulas = XlsFormulaValues(path, merged);
    const void* handle = nullptr;
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK) {
        return false;
    }
    if (handle == nullptr) {
        return ReadXlsCellsOwn(path, formulas, merged, out);
    }
    // Set up right after the handle is known to be there, so that each return below closes the
    // file.
    std::unique_ptr<const void, int (*)(const void*)> closer(handle, freexl_close);
    unsigned int count = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0) {
        return false;
    }
    // The second test ends the loop before the 16-bit index can wrap to 0, which a count above
    // 65535 would otherwise turn into an endless loop.
    for (unsigned short index = 0; index < count && index < 0xFFFF; ++index) {
        const char* name = nullptr;
        unsigned int rows = 0;
        unsigned short columns = 0;
        // The names and sizes come from the file. The product is taken in 64 bits and bounds the
        // cell loop: 65536 rows by 64 columns are exactly 4194304 cells and pass, one column more
        // does not.
        if (freexl_get_worksheet_name(handle, index, &name) != FREEXL_OK || name == nullptr ||
            freexl_select_active_worksheet(handle, index) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK ||
            rows > static_cast<unsigned>(CWorkbookSheet::kMaxRow) || columns > CWorkbookSheet::kMaxColumn ||
            static_cast<uint64_t>(rows) * columns > kMaxXlsCells) {
            return false;
        }
        out += 'S';
        PutText(out, name);
        for (unsigned int row = 0; row < rows; ++row) {
            for (unsigned short column = 0; column < columns; ++column) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(handle, row, column, &cell) != FREEXL_OK) {
                    return false;
                }
                double number = 0.0;
                switch (cell.type) {
                case FREEXL_CELL_INT:
                case FREEXL_CELL_DOUBLE:
                    // Both number kinds go out as a double, so the parent has a single form to
                    // read.
                    number = cell.type == FREEXL_CELL_INT ? cell.value.int_value : cell.value.double_value;
                    out += 'N';
                    PutU32(out, row + 1);
                    PutU32(out, column + 1u);
                    out.append(reinterpret_cast<const char*>(&number), sizeof number);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    // Texts and dates come from the library as text. A cell without a text pointer
                    // is left out.
                    if (cell.value.text_value) {
                        out += 'T';
                        PutU32(out, row + 1);
                        PutU32(out, column + 1u);
                        PutText(out, cell.value.text_value);
                    }
                    break;
                default:
                    break;
                }
            }
        }
        // The formula cells, by the values the spreadsheet program computed and stored.
        if (index < formulas.size()) {
            for (const FormulaValue& value : formulas[index]) {
                // Results outside the sheet size the library gave are dropped, so the sheet stays
                // within the bounds tested above.
                if (value.row > rows || value.column > columns) {
                    continue;
                }
                if (value.text) {
                    PutTextCell(out, value.row - 1, value.column - 1, value.utf8);
                } else {
                    PutNumberCell(out, value.row - 1, value.column - 1, value.number);
                }
            }
        }
        PutMergedRanges(out, merged, index);
    }
    return true;
}

}  // namespace

// Runs in the parent: the records into sheets, every count and place checked.
bool CWorkbook::SheetsFromXlsRecords(const std::string& bytes, std::vector<CWorkbookSheet>& sheets)
{
    CXlsRecords records(bytes);
    // Counts over all sheets together, and so does `spread`: the bounds hold for the whole file
    // here, not for one sheet.
    uint64_t cells = 0;
    uint64_t spread = 0;
    while (!records.AtEnd()) {
        char kind = 0;
        records.Byte(kind);
        if (kind == 'M') {
            // A sheet's merged ranges follow its cells.
            uint32_t place[4] = {};
            for (uint32_t& value : place) {
                if (!records.U32(value)) {
                    return false;
                }
            }
            // A range belongs to the sheet named last, so one that comes before any sheet is
            // refused.
            if (sheets.empty() || place[0] < 1 || place[2] > static_cast<uint32_t>(CWorkbookSheet::kMaxRow) ||
                place[1] < 1 || place[3] > static_cast<uint32_t>(CWorkbookSheet::kMaxColumn)) {
                return false;
            }
            SpreadMerged(sheets.back(), static_cast<int>(place[0]), static_cast<int>(place[1]),
                         static_cast<int>(place[2]), static_cast<int>(place[3]), spread);
            continue;
        }
        if (kind == 'S') {
            std::string name;
            if (!records.Text(name)) {
                return false;
            }
            sheets.emplace_back();
            sheets.back().m_name = std::move(name);
            continue;
        }
        uint32_t row = 0;
        uint32_t column = 0;
        // The tests run from left to right: the kind first, then the place, which is read and
        // checked before it is used. A cell is counted only once its place holds.
        if ((kind != 'N' && kind != 'T') || sheets.empty() || !records.U32(row) || !records.U32(column) ||
            row < 1 || row > static_cast<uint32_t>(CWorkbookSheet::kMaxRow) || column < 1 ||
            column > static_cast<uint32_t>(CWorkbookSheet::kMaxColumn) || ++cells > kMaxXlsCells) {
            return false;
        }
        WorkbookCell cell;
        if (kind == 'N') {
            cell.kind = WorkbookCell::Kind::Number;
            if (!records.Number(cell.number)) {
                return false;
            }
        } else {
            cell.kind = WorkbookCell::Kind::Text;
            if (!records.Text(cell.text)) {
                return false;
            }
        }
        // Assigns over what is there, so a formula's value replaces a cell sent earlier for the
        // same place.
        sheets.back().m_cells[{static_cast<int>(row), static_cast<int>(column)}].value = std::move(cell);
    }
    // A child that sent nothing gives no sheets, which counts as damaged and not as an empty
    // workbook.
    return !sheets.empty();
}

ChildReaderLimits& CWorkbook::LegacyReaderLimits()
{
    // One object for the whole process: a change made through the reference holds for the legacy
    // reads that follow.
    static ChildReaderLimits limits;
    return limits;
}

WorkbookError CWorkbook::ReadXls(const std::string& path, CWorkbook& workbook)
{
    std::string records;
    // The library runs only in the child, so a crash or a hang on a bad file does not take this
    // process along. What comes back is a string of records, checked once more below.
    if (!ReadInChildProcess([&path](std::string& out) { return ReadXlsRecords(path, out); }, records,
                            LegacyReaderLimits())) {
        return WorkbookError::Damaged;
    }
    std::vector<CWorkbookSheet> sheets;
    if (!SheetsFromXlsRecords(records, sheets)) {
        return WorkbookError::Damaged;
    }
    // Replaced only when all records held together; until then the caller's workbook is untouched.
    workbook.m_sheets = std::move(sheets);
    return WorkbookError::None;
}

WorkbookError CWorkbook::Open(const std::string& path, CWorkbook& workbook, std::string* damage)
{
    if (damage) {
        // Cleared first, as the paths that end before ReadXlsx, and the legacy one, write nothing
        // to it.
        damage->clear();
    }
    CFileException refused;
    // Comes before the file is opened, because opening a pipe can itself wait for the other side.
    if (!AfxCheckReadableFile(AfxPathFromOs(path), &refused)) {
        return refused.m_cause == kNotRegularFile ? WorkbookError::NotAFile : WorkbookError::CannotRead;
    }
    CFile file;
    if (!file.Open(AfxPathFromOs(path), CFile::modeRead | CFile::typeBinary)) {
        return WorkbookError::CannotRead;
    }
    char magic[8] = {};
    ULONGLONG size = 0;
    try {
        // These eight bytes open every compound file, the container of the legacy format. A file
        // shorter than that falls through to the ".xlsx" reader, whatever its name ends in.
        if (file.Read(magic, sizeof magic) == sizeof magic &&
            std::memcmp(magic, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0) {
            return ReadXls(path, workbook);
        }
        size = file.GetLength();
    } catch (const CFileException&) {
        return WorkbookError::CannotRead;
    }
    // Tested before the vector is made, so the size of the file cannot ask for more memory than
    // the bound, and it fits the UINT of the read below.
    if (static_cast<uint64_t>(size) > kMaxFileBytes) {
        return WorkbookError::TooLarge;
    }
    std::vector<uint8_t> data(static_cast<size_t>(size));
    try {
        // The look at the first bytes moved the position, so the read starts over. A count below
        // the measured size, as when the file shrank in between, is a failed read and not a
        // damaged workbook.
        file.SeekToBegin();
        if (file.Read(data.data(), static_cast<UINT>(data.size())) != data.size()) {
            return WorkbookError::CannotRead;
        }
    } catch (const CFileException&) {
        return WorkbookError::CannotRead;
    }
    return ReadXlsx(data.data(), data.size(), workbook, damage);
}
