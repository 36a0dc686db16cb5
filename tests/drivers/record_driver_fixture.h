// Driving a record driver as the export run does: fields standing in for
// the layout items, the program's filter and describe callbacks over
// them, the record job block, and the ordinals 1-3 called record by
// record. Also runs an independent reader (a script of Python or Perl)
// over what a driver wrote.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "output/driver_table.h"
#include "output/record_job.h"
#include "platform/bytes.h"
#include "platform/process.h"
#include "tests/drivers/driver_fixture.h"

namespace kes::test {

// A field as the callbacks see it.
struct FakeField {
  std::string name;
  uint8_t type = 'C';
  int32_t width = 10;
  int32_t decimals = 0;
  int32_t subtype = 0;
  bool exported = true;
};

inline int32_t fakeFilter(const void* item) { return static_cast<const FakeField*>(item)->exported; }
inline int32_t fakeDescribe(const void* item, uint8_t* d) {
  auto* f = static_cast<const FakeField*>(item);
  const char* name = f->name.c_str();
  std::memcpy(d + kDescName, &name, sizeof name);
  storeU32(d + kDescWidth, uint32_t(f->width));
  storeU32(d + kDescDecimals, uint32_t(f->decimals));
  storeU32(d + kDescSubtype, uint32_t(f->subtype));
  d[kDescType] = f->type;
  return 1;
}

struct RecordJobBlock {
  std::array<uint8_t, kRecordJobBlockSize> bytes{};
  void setFile(const std::string& path) {
    std::memset(bytes.data() + kRecJobFileName, 0, kRecJobFileNameSize);
    std::memcpy(bytes.data() + kRecJobFileName, path.data(), std::min(path.size(), kRecJobFileNameSize - 1));
  }
  void setText(int kind, const char* separator, bool names, bool quote, bool dos) {
    bytes[kRecJobDelimiterKind] = uint8_t(kind);
    std::memset(bytes.data() + kRecJobSeparator, 0, kRecJobSeparatorSize);
    std::memcpy(bytes.data() + kRecJobSeparator, separator, std::min(std::strlen(separator), kRecJobSeparatorSize - 1));
    storeU32(bytes.data() + kRecJobNamesLine, names);
    storeU32(bytes.data() + kRecJobQuote, quote);
    storeU32(bytes.data() + kRecJobDosCharset, dos);
  }
  int32_t status() const { return int32_t(loadU32(bytes.data() + kRecJobStatus)); }
  // The file's name, or after status 2 or 4 the system's reason.
  std::string fileText() const {
    const char* p = reinterpret_cast<const char*>(bytes.data() + kRecJobFileName);
    return std::string(p, strnlen(p, kRecJobFileNameSize));
  }
};

// One loaded record driver and its job.
class RecordDriverRun {
 public:
  explicit RecordDriverRun(const std::string& library) : m_module(library) {
    m_begin = m_module.symbol<RecordOrdinalFn<1>::type>("kes_ordinal_1");
    m_put = m_module.symbol<RecordOrdinalFn<2>::type>("kes_ordinal_2");
    m_end = m_module.symbol<RecordOrdinalFn<3>::type>("kes_ordinal_3");
  }
  bool loaded() const { return m_begin && m_put && m_end; }
  RecordJobBlock job;

  int32_t begin(std::vector<FakeField>& fields, bool describe = true) {
    m_items.clear();
    for (FakeField& f : fields) m_items.push_back(&f);
    m_items.push_back(nullptr);
    return m_begin(job.bytes.data(), m_items.data(), fakeFilter, describe ? fakeDescribe : nullptr);
  }
  // One record: status 7, then each exported field with its value (null
  // for a null value).
  bool record(const std::vector<FakeField>& fields, const std::vector<const char*>& values) {
    storeU32(job.bytes.data() + kRecJobStatus, uint32_t(kRecStatusRecord));
    for (size_t i = 0; i < fields.size() && i < values.size(); ++i) {
      if (!fields[i].exported) continue;
      const char* v = values[i];
      if (!m_put(job.bytes.data(), &fields[i], v ? v : "", fields[i].name.c_str(), v ? 0 : 1, fakeFilter,
                 nullptr))
        return false;
    }
    return true;
  }
  // One field on its own, as the program hands it over.
  int32_t put(const FakeField& field, const char* value) {
    return m_put(job.bytes.data(), &field, value, field.name.c_str(), 0, fakeFilter, nullptr);
  }
  int32_t end() { return m_end(job.bytes.data()); }

 private:
  DriverModule m_module;
  RecordOrdinalFn<1>::type m_begin = nullptr;
  RecordOrdinalFn<2>::type m_put = nullptr;
  RecordOrdinalFn<3>::type m_end = nullptr;
  std::vector<const void*> m_items;
};

// Runs program with the arguments and answers what it wrote into the
// file named by its last argument.
inline std::string readerOutput(const std::string& program, std::vector<std::string> args) {
  std::string out = scratchDir("reader") + "/out.txt";
  args.push_back(out);
  Process p;
  EXPECT_TRUE(p.start(program, args)) << p.error();
  EXPECT_TRUE(p.wait(test::kHangBoundMs));
  EXPECT_EQ(p.exitCode(), 0) << program;
  return readFile(out);
}

}  // namespace kes::test
