/*
** The output and export drivers as the program sees them: which library
** each is, how the program talks to it (the printer library and the page
** drivers through the page-output ordinals with the output job record,
** the record drivers field by field with the record job block), the
** interface version it must offer, and how the file locator finds it.
*/
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/library_manager.h"

namespace kes {

enum class DriverProtocol : uint8_t { Printer, Page, Record };

struct OutputDriverInfo {
  const char* library;       // the driver's library name, without extension
  const char* kind;
  DriverProtocol protocol;
  int requiredVersion;
  std::string (CExplicitLibraryManager::*locate)() const;
};

inline constexpr OutputDriverInfo kOutputDrivers[] = {
    {"kespd", "printer library", DriverProtocol::Printer, 1, &CExplicitLibraryManager::GetPrintDriverPath},
    {"kestxtx", "text", DriverProtocol::Page, 1, &CExplicitLibraryManager::GetTextDriverPath},
    {"kesrtfx", "RTF", DriverProtocol::Page, 1, &CExplicitLibraryManager::GetRtfDriverPath},
    {"keshtml", "HTML", DriverProtocol::Page, 2, &CExplicitLibraryManager::GetHtmlDriverPath},
    {"kesviewx", "viewer file", DriverProtocol::Page, 1, &CExplicitLibraryManager::GetViewerDriverPath},
    {"kesdbfx", "DBF", DriverProtocol::Record, 1, &CExplicitLibraryManager::GetDbfDriverPath},
    {"keswksx", "worksheet", DriverProtocol::Record, 1, &CExplicitLibraryManager::GetWorksheetDriverPath},
    {"kescsvx", "text data", DriverProtocol::Record, 1, &CExplicitLibraryManager::GetCsvDriverPath},
};

// The entry of a driver by library name (any case); null when unknown.
const OutputDriverInfo* findOutputDriver(std::string_view library);
// Its located path.
std::string locateOutputDriver(const OutputDriverInfo& driver,
                               const CExplicitLibraryManager& locator = libraryManager());

// Record drivers' ordinals (page drivers use the page-output ordinals of
// the output driver interface, 9 and 11 with the page description).
enum RecordOrdinal : int {
  kRecBeginRecords = 1,  // job block, item list, field filter, field description -> nonzero ok
  kRecPutField = 2,      // job block, item, value text, name, null state, filter, null test
  kRecEndRecords = 3,    // job block
};
// Status a record driver leaves in the job block when ordinal 1 fails.
enum RecordStatus : int32_t {
  kRecNoField = 1,
  kRecCannotCreate = 2,
  kRecNoMemory = 3,
  kRecCannotWrite = 4,
  kRecNothingWritten = 11,
};

using FieldFilterFn = int32_t (*)(const void* item);
using FieldDescriptionFn = int32_t (*)(const void* field, uint8_t* description);
using NullTestFn = int32_t (*)(const void* field, const void* value);

template <int N>
struct RecordOrdinalFn;
template <> struct RecordOrdinalFn<1> {
  using type = int32_t (*)(uint8_t* jobBlock, const void* const* items, FieldFilterFn filter,
                           FieldDescriptionFn describe);
};
template <> struct RecordOrdinalFn<2> {
  using type = int32_t (*)(uint8_t* jobBlock, const void* item, const char* value, const char* name,
                           int32_t nullState, FieldFilterFn filter, NullTestFn nullTest);
};
template <> struct RecordOrdinalFn<3> { using type = int32_t (*)(uint8_t* jobBlock); };

}  // namespace kes
