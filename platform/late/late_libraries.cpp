// The libraries that only some commands use (PDF reports, workbooks, the FTP download, USB HID
// meters) are loaded by the first call into them instead of with the program: loading and
// relocating them and what they pull in (libcrypto among it) was most of what the program's
// start-up did beyond a bare window's. The program's code calls them by their own names, so the
// file-access check still reads every call from the objects; these definitions, linked only into
// the program, load the library and forward to it. A call that the program newly makes into one
// of them fails the program's link until it is added here.
//
// A library that cannot be loaded is reported once with the loader's reason, and each call then
// answers what the library answers for a failure, which the callers already report.
//
// Qt's printing library is loaded the same way. Its functions are defined here under their
// mangled names (Qt 6's, as the program's objects call them), with the object as the first
// argument. A constructor cannot answer failure: the code that makes a printer first asks whether
// the library loads (AfxPrintSupportLoads), and that says why it does not, each time it is asked.
#include <dlfcn.h>
#include <freexl.h>
#include <ftplib.h>
#include <hidapi.h>
#include <hpdf.h>
#include <libxml/xmlreader.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/base/messagebox.h"
#include "platform/ui/late_qt.h"

// The C++ functions of Qt's printing library that the program's objects call, and the printer's
// destructor, which the loader's test calls. The window flags (QFlags<Qt::WindowType>) travel as
// the int they hold.
#define LATE_PRINT_MEMBERS(X) \
    X(void, _ZN8QPrinterC1ENS_11PrinterModeE, (void* self, int mode), (self, mode)) \
    X(void, _ZN8QPrinter15setOutputFormatENS_12OutputFormatE, (void* self, int format), (self, format)) \
    X(void, _ZN8QPrinter17setOutputFileNameERK7QString, (void* self, const void* name), (self, name)) \
    X(bool, _ZN8QPrinter5abortEv, (void* self), (self)) \
    X(int, _ZNK8QPrinter10resolutionEv, (const void* self), (self)) \
    X(void, _ZN8QPrinterD1Ev, (void* self), (self)) \
    X(void, _ZN12QPrintDialogC1EP8QPrinterP7QWidget, (void* self, void* printer, void* parent), (self, printer, parent)) \
    X(int, _ZN12QPrintDialog4execEv, (void* self), (self)) \
    X(void, _ZN12QPrintDialogD1Ev, (void* self), (self)) \
    X(void, _ZN16QPageSetupDialogC1EP8QPrinterP7QWidget, (void* self, void* printer, void* parent), (self, printer, parent)) \
    X(int, _ZN16QPageSetupDialog4execEv, (void* self), (self)) \
    X(void, _ZN16QPageSetupDialogD1Ev, (void* self), (self)) \
    X(void, _ZN19QPrintPreviewDialogC1EP8QPrinterP7QWidget6QFlagsIN2Qt10WindowTypeEE, (void* self, void* printer, void* parent, int flags), (self, printer, parent, flags)) \
    X(void, _ZN19QPrintPreviewDialogD1Ev, (void* self), (self)) \
    X(void, _ZN19QPrintPreviewWidget13updatePreviewEv, (void* self), (self)) \
    X(int, _ZNK19QPrintPreviewWidget9pageCountEv, (const void* self), (self))

namespace {

struct LateLibrary {
    explicit constexpr LateLibrary(const char* soname) : file(soname) {}
    const char* const file;
    std::once_flag once;
    std::once_flag said;
    void* handle = nullptr;
    char failure[512] = {};  // the loader's reason, when the file (or a function asked of it) is missing
};

// Constant-initialised: a call from another file's static initialiser finds them ready.
constinit LateLibrary Hpdf(KAVLO_LATE_HPDF);
constinit LateLibrary Zip(KAVLO_LATE_ZIP);
constinit LateLibrary Xml2(KAVLO_LATE_XML2);
constinit LateLibrary FreeXl(KAVLO_LATE_FREEXL);
constinit LateLibrary XlsxWriter(KAVLO_LATE_XLSXWRITER);
constinit LateLibrary Ftp(KAVLO_LATE_FTP);
constinit LateLibrary Hidapi(KAVLO_LATE_HIDAPI);
constinit LateLibrary PrintSupport(KAVLO_LATE_PRINTSUPPORT);

void ReportLoadFailure(const char* what) {
    CString text;
    text.Format("KAVLO cannot load a library that this command needs:\n%s",
                static_cast<const char*>(CString::FromUtf8(what)));
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

// Loads the library on the first call; false, with the loader's reason kept, when it cannot.
bool Load(LateLibrary& library) {
    std::call_once(library.once, [&library] {
        library.handle = dlopen(library.file, RTLD_NOW | RTLD_LOCAL);
        if (library.handle == nullptr) {
            const char* reason = dlerror();
            std::snprintf(library.failure, sizeof library.failure, "%s", reason ? reason : library.file);
        }
    });
    return library.handle != nullptr;
}

// The entry point of the library, loading it on the first call; null when either is missing.
void* LateSymbol(LateLibrary& library, const char* name) {
    if (!Load(library)) {
        std::call_once(library.said, [&library] { ReportLoadFailure(library.failure); });
        return nullptr;
    }
    void* symbol = dlsym(library.handle, name);
    if (symbol == nullptr) ReportLoadFailure(dlerror());
    return symbol;
}

template <typename Function>
Function LateFunction(LateLibrary& library, const char* name) {
    return reinterpret_cast<Function>(LateSymbol(library, name));
}

#define LATE_PRINT_SYMBOL(type, symbol, params, args) #symbol,
const char* const kPrintSymbols[] = {LATE_PRINT_MEMBERS(LATE_PRINT_SYMBOL)};

}  // namespace

// Asked by a command before it makes a printer or a print dialog: another version of the library
// fails here, not in the middle of the command.
BOOL AfxPrintSupportLoads() {
    static std::once_flag checked;
    static bool complete = false;  // loaded with every function the program calls
    std::call_once(checked, [] {
        if (!Load(PrintSupport)) return;
        for (const char* symbol : kPrintSymbols)
            if (dlsym(PrintSupport.handle, symbol) == nullptr) {
                const char* reason = dlerror();
                std::snprintf(PrintSupport.failure, sizeof PrintSupport.failure, "%s", reason ? reason : symbol);
                return;
            }
        complete = true;
    });
    if (complete) return TRUE;
    ReportLoadFailure(PrintSupport.failure);
    return FALSE;
}

#define LATE(library, type, name, params, args, failure)                                     \
    type name params {                                                                        \
        static const auto real = LateFunction<decltype(&name)>(library, #name);               \
        return real != nullptr ? real args : failure;                                         \
    }
#define LATE_VOID(library, name, params, args)                                                \
    void name params {                                                                        \
        static const auto real = LateFunction<decltype(&name)>(library, #name);               \
        if (real != nullptr) real args;                                                       \
    }

// A member function, constructor or destructor of the printing library under its mangled name,
// reached only once AfxPrintSupportLoads has found the library with all of them.
#define LATE_PRINT_MEMBER(type, symbol, params, args)                                         \
    type Late##symbol params __asm__(#symbol);                                                \
    type Late##symbol params {                                                                \
        static const auto real = LateFunction<type(*) params>(PrintSupport, #symbol);         \
        if (real == nullptr) std::abort();                                                    \
        return real args;                                                                     \
    }

extern "C" {

LATE(Hpdf, HPDF_Page, HPDF_AddPage, (HPDF_Doc a0), (a0), nullptr)
LATE_VOID(Hpdf, HPDF_Free, (HPDF_Doc a0), (a0))
LATE(Hpdf, HPDF_Font, HPDF_GetFont, (HPDF_Doc a0, const char *a1, const char *a2), (a0, a1, a2), nullptr)
LATE(Hpdf, HPDF_UINT32, HPDF_GetStreamSize, (HPDF_Doc a0), (a0), 0)
LATE(Hpdf, HPDF_UINT, HPDF_Image_GetHeight, (HPDF_Image a0), (a0), 0)
LATE(Hpdf, HPDF_UINT, HPDF_Image_GetWidth, (HPDF_Image a0), (a0), 0)
LATE(Hpdf, HPDF_Image, HPDF_LoadJpegImageFromMem, (HPDF_Doc a0, const HPDF_BYTE *a1, HPDF_UINT a2), (a0, a1, a2), nullptr)
LATE(Hpdf, HPDF_Doc, HPDF_New, (HPDF_Error_Handler a0, void *a1), (a0, a1), nullptr)
LATE(Hpdf, HPDF_STATUS, HPDF_Page_BeginText, (HPDF_Page a0), (a0), HPDF_INVALID_DOCUMENT)
LATE(Hpdf, HPDF_STATUS, HPDF_Page_DrawImage, (HPDF_Page a0, HPDF_Image a1, HPDF_REAL a2, HPDF_REAL a3, HPDF_REAL a4, HPDF_REAL a5), (a0, a1, a2, a3, a4, a5), HPDF_INVALID_DOCUMENT)
LATE(Hpdf, HPDF_STATUS, HPDF_Page_EndText, (HPDF_Page a0), (a0), HPDF_INVALID_DOCUMENT)
LATE(Hpdf, HPDF_Point, HPDF_Page_GetCurrentTextPos, (HPDF_Page a0), (a0), HPDF_Point{})
LATE(Hpdf, HPDF_STATUS, HPDF_Page_MoveTextPos, (HPDF_Page a0, HPDF_REAL a1, HPDF_REAL a2), (a0, a1, a2), HPDF_INVALID_DOCUMENT)
LATE(Hpdf, HPDF_STATUS, HPDF_Page_Rectangle, (HPDF_Page a0, HPDF_REAL a1, HPDF_REAL a2, HPDF_REAL a3, HPDF_REAL a4), (a0, a1, a2, a3, a4), HPDF_INVALID_DOCUMENT)
LATE(Hpdf, HPDF_STATUS, HPDF_Page_SetFontAndSize, (HPDF_Page a0, HPDF_Font a1, HPDF_REAL a2), (a0, a1, a2), HPDF_INVALID_DOCUMENT)
LATE(Hpdf, HPDF_STATUS, HPDF_Page_SetLineWidth, (HPDF_Page a0, HPDF_REAL a1), (a0, a1), HPDF_INVALID_DOCUMENT)
LATE(Hpdf, HPDF_STATUS, HPDF_Page_SetSize, (HPDF_Page a0, HPDF_PageSizes a1, HPDF_PageDirection a2), (a0, a1, a2), HPDF_INVALID_DOCUMENT)
LATE(Hpdf, HPDF_STATUS, HPDF_Page_ShowText, (HPDF_Page a0, const char *a1), (a0, a1), HPDF_INVALID_DOCUMENT)
LATE(Hpdf, HPDF_STATUS, HPDF_Page_Stroke, (HPDF_Page a0), (a0), HPDF_INVALID_DOCUMENT)
LATE(Hpdf, HPDF_REAL, HPDF_Page_TextWidth, (HPDF_Page a0, const char *a1), (a0, a1), 0)
LATE(Hpdf, HPDF_STATUS, HPDF_ReadFromStream, (HPDF_Doc a0, HPDF_BYTE *a1, HPDF_UINT32 *a2), (a0, a1, a2), HPDF_INVALID_DOCUMENT)
LATE_VOID(Hpdf, HPDF_ResetError, (HPDF_Doc a0), (a0))
LATE(Hpdf, HPDF_STATUS, HPDF_ResetStream, (HPDF_Doc a0), (a0), HPDF_INVALID_DOCUMENT)
LATE(Hpdf, HPDF_STATUS, HPDF_SaveToStream, (HPDF_Doc a0), (a0), HPDF_INVALID_DOCUMENT)
LATE_VOID(Zip, zip_discard, (zip_t *a0), (a0))
LATE_VOID(Zip, zip_error_fini, (zip_error_t *a0), (a0))
LATE_VOID(Zip, zip_error_init, (zip_error_t *a0), (a0))
LATE(Zip, int, zip_fclose, (zip_file_t *a0), (a0), -1)
LATE(Zip, zip_file_t *, zip_fopen, (zip_t *a0, const char *a1, zip_flags_t a2), (a0, a1, a2), nullptr)
LATE(Zip, zip_int64_t, zip_fread, (zip_file_t *a0, void *a1, zip_uint64_t a2), (a0, a1, a2), -1)
LATE(Zip, zip_t *, zip_open_from_source, (zip_source_t *a0, int a1, zip_error_t *a2), (a0, a1, a2), nullptr)
LATE(Zip, zip_source_t *, zip_source_buffer_create, (const void *a0, zip_uint64_t a1, int a2, zip_error_t *a3), (a0, a1, a2, a3), nullptr)
LATE_VOID(Zip, zip_source_free, (zip_source_t *a0), (a0))
LATE(Zip, int, zip_stat, (zip_t *a0, const char *a1, zip_flags_t a2, zip_stat_t *a3), (a0, a1, a2, a3), -1)
LATE_VOID(Zip, zip_stat_init, (zip_stat_t *a0), (a0))
LATE_VOID(Xml2, xmlFreeTextReader, (xmlTextReaderPtr a0), (a0))
LATE(Xml2, xmlTextReaderPtr, xmlReaderForMemory, (const char *a0, int a1, const char *a2, const char *a3, int a4), (a0, a1, a2, a3, a4), nullptr)
LATE(Xml2, const xmlChar *, xmlTextReaderConstLocalName, (xmlTextReaderPtr a0), (a0), nullptr)
LATE(Xml2, const xmlChar *, xmlTextReaderConstValue, (xmlTextReaderPtr a0), (a0), nullptr)
LATE(Xml2, int, xmlTextReaderDepth, (xmlTextReaderPtr a0), (a0), -1)
LATE(Xml2, xmlChar *, xmlTextReaderGetAttribute, (xmlTextReaderPtr a0, const xmlChar *a1), (a0, a1), nullptr)
LATE(Xml2, xmlChar *, xmlTextReaderGetAttributeNs, (xmlTextReaderPtr a0, const xmlChar *a1, const xmlChar *a2), (a0, a1, a2), nullptr)
LATE(Xml2, int, xmlTextReaderIsEmptyElement, (xmlTextReaderPtr a0), (a0), -1)
LATE(Xml2, int, xmlTextReaderNodeType, (xmlTextReaderPtr a0), (a0), -1)
LATE(Xml2, int, xmlTextReaderRead, (xmlTextReaderPtr a0), (a0), -1)
LATE_VOID(Xml2, xmlTextReaderSetStructuredErrorHandler, (xmlTextReaderPtr a0, xmlStructuredErrorFunc a1, void *a2), (a0, a1, a2))
LATE(FreeXl, int, freexl_close, (const void *a0), (a0), FREEXL_NULL_HANDLE)
LATE(FreeXl, int, freexl_get_cell_value, (const void *a0, unsigned int a1, unsigned short a2, FreeXL_CellValue *a3), (a0, a1, a2, a3), FREEXL_NULL_HANDLE)
LATE(FreeXl, int, freexl_get_info, (const void *a0, unsigned short a1, unsigned int *a2), (a0, a1, a2), FREEXL_NULL_HANDLE)
LATE(FreeXl, int, freexl_get_worksheet_name, (const void *a0, unsigned short a1, const char **a2), (a0, a1, a2), FREEXL_NULL_HANDLE)
LATE(FreeXl, int, freexl_open, (const char *a0, const void **a1), (a0, a1), FREEXL_FILE_NOT_FOUND)
LATE(FreeXl, int, freexl_select_active_worksheet, (const void *a0, unsigned short a1), (a0, a1), FREEXL_NULL_HANDLE)
LATE(FreeXl, int, freexl_worksheet_dimensions, (const void *a0, unsigned int *a1, unsigned short *a2), (a0, a1, a2), FREEXL_NULL_HANDLE)
LATE(XlsxWriter, lxw_chart_series *, chart_add_series, (lxw_chart *a0, const char *a1, const char *a2), (a0, a1, a2), nullptr)
LATE_VOID(XlsxWriter, chart_axis_set_name, (lxw_chart_axis *a0, const char *a1), (a0, a1))
LATE_VOID(XlsxWriter, chart_series_set_categories, (lxw_chart_series *a0, const char *a1, lxw_row_t a2, lxw_col_t a3, lxw_row_t a4, lxw_col_t a5), (a0, a1, a2, a3, a4, a5))
LATE_VOID(XlsxWriter, chart_series_set_name_range, (lxw_chart_series *a0, const char *a1, lxw_row_t a2, lxw_col_t a3), (a0, a1, a2, a3))
LATE_VOID(XlsxWriter, chart_series_set_values, (lxw_chart_series *a0, const char *a1, lxw_row_t a2, lxw_col_t a3, lxw_row_t a4, lxw_col_t a5), (a0, a1, a2, a3, a4, a5))
LATE_VOID(XlsxWriter, chart_title_set_name, (lxw_chart *a0, const char *a1), (a0, a1))
LATE_VOID(XlsxWriter, format_set_align, (lxw_format *a0, uint8_t a1), (a0, a1))
LATE_VOID(XlsxWriter, format_set_bold, (lxw_format *a0), (a0))
LATE_VOID(XlsxWriter, format_set_border, (lxw_format *a0, uint8_t a1), (a0, a1))
LATE_VOID(XlsxWriter, format_set_num_format, (lxw_format *a0, const char *a1), (a0, a1))
LATE(XlsxWriter, char *, lxw_strerror, (lxw_error a0), (a0), nullptr)
LATE(XlsxWriter, lxw_chart *, workbook_add_chart, (lxw_workbook *a0, uint8_t a1), (a0, a1), nullptr)
LATE(XlsxWriter, lxw_format *, workbook_add_format, (lxw_workbook *a0), (a0), nullptr)
LATE(XlsxWriter, lxw_worksheet *, workbook_add_worksheet, (lxw_workbook *a0, const char *a1), (a0, a1), nullptr)
LATE(XlsxWriter, lxw_error, workbook_close, (lxw_workbook *a0), (a0), LXW_ERROR_MEMORY_MALLOC_FAILED)
LATE(XlsxWriter, lxw_workbook *, workbook_new, (const char *a0), (a0), nullptr)
LATE(XlsxWriter, lxw_workbook *, workbook_new_opt, (const char *a0, lxw_workbook_options *a1), (a0, a1), nullptr)
LATE(XlsxWriter, lxw_error, worksheet_insert_chart_opt, (lxw_worksheet *a0, lxw_row_t a1, lxw_col_t a2, lxw_chart *a3, lxw_chart_options *a4), (a0, a1, a2, a3, a4), LXW_ERROR_MEMORY_MALLOC_FAILED)
LATE(XlsxWriter, lxw_error, worksheet_set_column, (lxw_worksheet *a0, lxw_col_t a1, lxw_col_t a2, double a3, lxw_format *a4), (a0, a1, a2, a3, a4), LXW_ERROR_MEMORY_MALLOC_FAILED)
LATE(XlsxWriter, lxw_error, worksheet_write_blank, (lxw_worksheet *a0, lxw_row_t a1, lxw_col_t a2, lxw_format *a3), (a0, a1, a2, a3), LXW_ERROR_MEMORY_MALLOC_FAILED)
LATE(XlsxWriter, lxw_error, worksheet_write_number, (lxw_worksheet *a0, lxw_row_t a1, lxw_col_t a2, double a3, lxw_format *a4), (a0, a1, a2, a3, a4), LXW_ERROR_MEMORY_MALLOC_FAILED)
LATE(XlsxWriter, lxw_error, worksheet_write_string, (lxw_worksheet *a0, lxw_row_t a1, lxw_col_t a2, const char *a3, lxw_format *a4), (a0, a1, a2, a3, a4), LXW_ERROR_MEMORY_MALLOC_FAILED)
LATE(Ftp, int, FtpConnect, (const char *a0, netbuf **a1), (a0, a1), 0)
LATE(Ftp, int, FtpDir, (const char *a0, const char *a1, netbuf *a2), (a0, a1, a2), 0)
LATE(Ftp, int, FtpGet, (const char *a0, const char *a1, char a2, netbuf *a3), (a0, a1, a2, a3), 0)
LATE_VOID(Ftp, FtpInit, (), ())
LATE(Ftp, int, FtpLogin, (const char *a0, const char *a1, netbuf *a2), (a0, a1, a2), 0)
LATE_VOID(Ftp, FtpQuit, (netbuf *a0), (a0))
LATE_VOID(Hidapi, hid_close, (hid_device *a0), (a0))
LATE(Hidapi, struct hid_device_info *, hid_enumerate, (unsigned short a0, unsigned short a1), (a0, a1), nullptr)
LATE_VOID(Hidapi, hid_free_enumeration, (struct hid_device_info *a0), (a0))
LATE(Hidapi, int, hid_init, (), (), -1)
LATE(Hidapi, hid_device *, hid_open_path, (const char *a0), (a0), nullptr)
LATE(Hidapi, int, hid_read_timeout, (hid_device *a0, unsigned char *a1, size_t a2, int a3), (a0, a1, a2, a3), -1)
LATE(Hidapi, int, hid_write, (hid_device *a0, const unsigned char *a1, size_t a2), (a0, a1, a2), -1)

LATE_PRINT_MEMBERS(LATE_PRINT_MEMBER)

// libxml2's deallocator is a variable; only what the reader handed out is freed with it.
static void LateXmlFree(void* memory) {
    static xmlFreeFunc* const real = static_cast<xmlFreeFunc*>(LateSymbol(Xml2, "xmlFree"));
    if (real != nullptr) (*real)(memory);
}
xmlFreeFunc xmlFree = &LateXmlFree;

}  // extern "C"
