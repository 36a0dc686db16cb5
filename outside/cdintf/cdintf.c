/*
** The PDF driver interface the program binds at start-up: it registers
** the PDF "printer" under the name the program gives and answers a handle
** for it; DriverEnd releases it. The pages themselves are written by the
** printer library's print-to-PDF destination.
*/
#include <string.h>

#define KES_MAX_PDF_PRINTERS 8

static char g_names[KES_MAX_PDF_PRINTERS][64];
static int g_used[KES_MAX_PDF_PRINTERS];

static unsigned registerPrinter(const char* name) {
  if (!name || !*name || strlen(name) >= sizeof g_names[0]) return 0;
  for (int i = 0; i < KES_MAX_PDF_PRINTERS; ++i) {
    if (!g_used[i]) {
      g_used[i] = 1;
      strcpy(g_names[i], name);
      return (unsigned)i + 1;
    }
  }
  return 0;
}

unsigned PDFDriverInit(const char* printerName) { return registerPrinter(printerName); }
unsigned DriverInit(const char* printerName) { return registerPrinter(printerName); }

void DriverEnd(unsigned handle) {
  if (handle >= 1 && handle <= KES_MAX_PDF_PRINTERS) {
    g_used[handle - 1] = 0;
    g_names[handle - 1][0] = 0;
  }
}

/* The printer name registered under a handle, or null. */
const char* PDFDriverPrinterName(unsigned handle) {
  if (handle >= 1 && handle <= KES_MAX_PDF_PRINTERS && g_used[handle - 1]) return g_names[handle - 1];
  return 0;
}
