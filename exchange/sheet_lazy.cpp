// The spreadsheet libraries' functions the exchange uses (libxlsxwriter to
// write a workbook, libzip to read one), each found in its library when it
// is first called: a desk that never exchanges with a spreadsheet starts
// without them.
#include "platform/lazy_library.h"

#include <xlsxwriter.h>
#include <zip.h>

// Each function line passes four macro arguments: the return type, the name, the parameter list
// with its types, and the same names as they are passed on. The parentheses around the two lists
// keep their inner commas from splitting them into more macro arguments, so the parameter names
// and the argument names must agree in count and order.
#define VELMORIA_XLSX(ret, name, params, args) VELMORIA_LAZY_FUNCTION(VELMORIA_LIBXLSXWRITER, ret, name, params, args)
// The library tag is the only difference from the line above. It decides which library a libzip
// name is looked up in when the function is first called.
#define VELMORIA_ZIP(ret, name, params, args) VELMORIA_LAZY_FUNCTION(VELMORIA_LIBZIP, ret, name, params, args)

// The return and parameter types repeat the declarations in xlsxwriter.h and zip.h, included
// above, so that a call made through these lines matches the library's own signature.
VELMORIA_XLSX(lxw_workbook *, workbook_new_opt, (const char *filename, lxw_workbook_options *options), (filename, options))
VELMORIA_XLSX(lxw_worksheet *, workbook_add_worksheet, (lxw_workbook *workbook, const char *sheetname), (workbook, sheetname))
VELMORIA_XLSX(lxw_format *, workbook_add_format, (lxw_workbook *workbook), (workbook))
VELMORIA_XLSX(lxw_error, workbook_close, (lxw_workbook *workbook), (workbook))
VELMORIA_XLSX(void, format_set_bold, (lxw_format *format), (format))
VELMORIA_XLSX(void, format_set_num_format, (lxw_format *format, const char *num_format), (format, num_format))
VELMORIA_XLSX(lxw_error, worksheet_write_string, (lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, const char *string, lxw_format *format), (worksheet, row, col, string, format))
VELMORIA_XLSX(lxw_error, worksheet_write_number, (lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, double number, lxw_format *format), (worksheet, row, col, number, format))
VELMORIA_XLSX(lxw_error, worksheet_write_datetime, (lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col, lxw_datetime *datetime, lxw_format *format), (worksheet, row, col, datetime, format))
VELMORIA_XLSX(lxw_error, worksheet_set_column, (lxw_worksheet *worksheet, lxw_col_t first_col, lxw_col_t last_col, double width, lxw_format *format), (worksheet, first_col, last_col, width, format))
VELMORIA_XLSX(void, worksheet_freeze_panes, (lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col), (worksheet, row, col))
VELMORIA_XLSX(char *, lxw_strerror, (lxw_error error_num), (error_num))

VELMORIA_ZIP(void, zip_error_init, (zip_error_t *error), (error))
VELMORIA_ZIP(zip_source_t *, zip_source_buffer_create, (const void *data, zip_uint64_t len, int freep, zip_error_t *error), (data, len, freep, error))
VELMORIA_ZIP(void, zip_source_free, (zip_source_t *source), (source))
VELMORIA_ZIP(zip_t *, zip_open_from_source, (zip_source_t *source, int flags, zip_error_t *error), (source, flags, error))
VELMORIA_ZIP(void, zip_discard, (zip_t *archive), (archive))
VELMORIA_ZIP(zip_int64_t, zip_name_locate, (zip_t *archive, const char *name, zip_flags_t flags), (archive, name, flags))
VELMORIA_ZIP(void, zip_stat_init, (zip_stat_t *st), (st))
VELMORIA_ZIP(int, zip_stat, (zip_t *archive, const char *name, zip_flags_t flags, zip_stat_t *st), (archive, name, flags, st))
VELMORIA_ZIP(zip_file_t *, zip_fopen, (zip_t *archive, const char *name, zip_flags_t flags), (archive, name, flags))
VELMORIA_ZIP(zip_int64_t, zip_fread, (zip_file_t *file, void *buffer, zip_uint64_t length), (file, buffer, length))
VELMORIA_ZIP(int, zip_fclose, (zip_file_t *file), (file))
