/*
** The demo's sample data: customers, their orders and the orders' lines,
** made by a fixed pseudo-random sequence so that every run makes the same
** files. A customer's number is its record number; an order's lines
** follow from the order's number alone, so any count of orders can be
** written as a stream (the benchmark writes a million).
**
** Tables: CUSTOMER (CUSTNO, NAME, CITY, SINCE, CREDIT, ACTIVE), ORDERS
** (ORDNO, CUSTNO, ORDDATE, SHIPPED, TOTAL, NOTES memo), LINES (ORDNO,
** LINENO, ITEM, QTY, PRICE). A dBASE III set has a .DBT memo and NTX
** indexes: LINES and ORDERS on ORDNO, CUSTOMER on CUSTNO; a FoxPro set
** has an .FPT memo and CDX files with one tag each of the same keys.
*/
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "samples/writers/dbf_writer.h"

namespace kes::samples {

struct Rng {
  uint64_t state;
  explicit Rng(uint64_t seed) : state(seed * 2862933555777941757ull + 3037000493ull) {}
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(state >> 33);
  }
  int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }
  template <size_t N>
  const char* pick(const char* const (&list)[N]) { return list[next() % N]; }
};

struct Date {
  int year, month, day;
};

inline Date dateAfter(Date d, int days) {
  static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  while (days-- > 0) {
    bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    int length = lengths[d.month - 1] + (d.month == 2 && leap);
    if (++d.day > length) {
      d.day = 1;
      if (++d.month > 12) {
        d.month = 1;
        ++d.year;
      }
    }
  }
  return d;
}

inline std::string isoDate(Date d) {
  char t[16];
  std::snprintf(t, sizeof t, "%04d-%02d-%02d", d.year, d.month, d.day);
  return t;
}

struct Customer {
  int number;
  std::string name, city;
  Date since;
  double credit;
  bool active;
};

struct Line {
  int lineNo;
  std::string item;
  int quantity;
  double price;
};

struct Order {
  int number;
  int customer;
  Date date;
  bool shipped;
  double total;
  std::string notes;  // empty: no memo
  std::vector<Line> lines;
};

inline Customer makeCustomer(int number) {
  static const char* const first[] = {"Ada", "Bruno", "Clara", "Dmitri", "Elena", "Farid", "Greta", "Hugo",
                                      "Ines", "Jonas", "Karin", "Luis", "Marta", "Nils", "Olga", "Pavel"};
  static const char* const last[] = {"Abbott", "Berger", "Costa", "Dahl", "Engel", "Fischer", "Garcia", "Holm",
                                     "Ivanov", "Jansen", "Keller", "Lund", "Moreau", "Novak", "Ortiz", "Price"};
  static const char* const cities[] = {"Aberdeen", "Bergen", "Cologne", "Dijon", "Evora", "Florence",
                                       "Ghent", "Hamburg", "Innsbruck", "Lyon", "Malmo", "Porto"};
  Rng r(uint64_t(number) * 7919);
  Customer c;
  c.number = number;
  c.name = std::string(r.pick(first)) + " " + r.pick(last);
  c.city = r.pick(cities);
  c.since = dateAfter({2015, 1, 1}, r.range(0, 2500));
  c.credit = r.range(10, 500) * 100.0;
  c.active = r.range(0, 9) != 0;
  return c;
}

inline Order makeOrder(int number, int customers) {
  static const char* const items[] = {"Oak desk", "Desk lamp", "Office chair", "Filing cabinet", "Bookshelf",
                                      "Monitor stand", "Paper, 500 sheets", "Stapler", "Whiteboard",
                                      "Coat rack", "Printer toner", "Notebook pack"};
  static const char* const notes[] = {"Deliver to the back entrance.", "Customer asked for a call before delivery.",
                                      "Gift wrap the small items.\r\nInvoice to head office.",
                                      "Partial delivery accepted.", "Fragile: glass parts."};
  Rng r(uint64_t(number) * 104729 + 17);
  Order o;
  o.number = number;
  o.customer = r.range(1, customers);
  o.date = dateAfter({2022, 1, 3}, number * 3 / 4 % 1000 + r.range(0, 3));
  o.shipped = r.range(0, 9) < 8;
  o.total = 0;
  if (r.range(0, 9) == 0) o.notes = r.pick(notes);
  int count = r.range(1, 5);
  for (int i = 1; i <= count; ++i) {
    Line l{i, r.pick(items), r.range(1, 12), r.range(199, 49999) / 100.0};
    o.total += l.quantity * l.price;
    o.lines.push_back(l);
  }
  o.total = double(int64_t(o.total * 100 + 0.5)) / 100;
  return o;
}

// Order numbers are keys of this many digits, wide enough for the
// largest sample (9,999,999 orders).
inline constexpr int kOrderKeyWidth = 7;

inline std::string orderKey(int number) {
  char t[16];
  std::snprintf(t, sizeof t, "%0*d", kOrderKeyWidth, number);
  return t;
}

// ---- Table layouts and records ----

inline ixw::DbfLayout customerSpec() {
  return {0x03, {{"CUSTNO", 'N', 6}, {"NAME", 'C', 30}, {"CITY", 'C', 20}, {"SINCE", 'D', 8},
                 {"CREDIT", 'N', 10, 2}, {"ACTIVE", 'L', 1}}};
}
inline ixw::DbfLayout orderSpec(bool foxPro) {
  return {uint8_t(foxPro ? 0xF5 : 0x83),
          {{"ORDNO", 'C', kOrderKeyWidth}, {"CUSTNO", 'N', 6}, {"ORDDATE", 'D', 8}, {"SHIPPED", 'L', 1},
           {"TOTAL", 'N', 12, 2}, {"NOTES", 'M', 10}}};
}
inline ixw::DbfLayout lineSpec() {
  return {0x03, {{"ORDNO", 'C', kOrderKeyWidth}, {"LINENO", 'N', 3}, {"ITEM", 'C', 24}, {"QTY", 'N', 5}, {"PRICE", 'N', 9, 2}}};
}

inline std::string customerRecord(const Customer& c) {
  return ixw::recordBytes(false, {ixw::numberValue(c.number, 6, 0), ixw::charValue(c.name, 30),
                                  ixw::charValue(c.city, 20), ixw::dateValue(c.since.year, c.since.month, c.since.day),
                                  ixw::numberValue(c.credit, 10, 2), ixw::logicalValue(c.active)});
}
inline std::string orderRecord(const Order& o, uint32_t memoBlock) {
  return ixw::recordBytes(false, {ixw::charValue(orderKey(o.number), kOrderKeyWidth), ixw::numberValue(o.customer, 6, 0),
                                  ixw::dateValue(o.date.year, o.date.month, o.date.day),
                                  ixw::logicalValue(o.shipped), ixw::numberValue(o.total, 12, 2),
                                  ixw::memoValue(memoBlock)});
}
inline std::string lineRecord(int order, const Line& l) {
  return ixw::recordBytes(false, {ixw::charValue(orderKey(order), kOrderKeyWidth), ixw::numberValue(l.lineNo, 3, 0),
                                  ixw::charValue(l.item, 24), ixw::numberValue(l.quantity, 5, 0),
                                  ixw::numberValue(l.price, 9, 2)});
}

inline int customerCount(int orders) { return orders / 10 > 20 ? orders / 10 : 20; }

// Writes the orders table and its memo file; the orders' lines go to
// lines when it is given.
inline void writeOrders(const std::string& folder, int orders, bool foxPro, ixw::DbfStream* lines = nullptr,
                        std::vector<ixw::KeyEntry>* lineKeys = nullptr) {
  const int customers = customerCount(orders);
  std::vector<std::string> memos;
  std::vector<int> memoOrder(size_t(orders) + 1, -1);
  for (int n = 1; n <= orders; ++n) {
    Order o = makeOrder(n, customers);
    if (!o.notes.empty()) {
      memoOrder[size_t(n)] = int(memos.size());
      memos.push_back(o.notes);
    }
  }
  ixw::MemoFile memo = foxPro ? ixw::fptFile(memos, 64) : ixw::dbt3File(memos);
  std::FILE* m = std::fopen((folder + (foxPro ? "/ORDERS.FPT" : "/ORDERS.DBT")).c_str(), "wb");
  ixw::need(m != nullptr, "cannot create memo file");
  std::fwrite(memo.bytes.data(), 1, memo.bytes.size(), m);
  std::fclose(m);
  ixw::DbfStream table(folder + "/ORDERS.DBF", orderSpec(foxPro));
  for (int n = 1; n <= orders; ++n) {
    Order o = makeOrder(n, customers);
    int k = memoOrder[size_t(n)];
    table.add(orderRecord(o, k < 0 ? 0 : memo.blocks[size_t(k)]));
    if (!lines) continue;
    for (const Line& l : o.lines) {
      lines->add(lineRecord(n, l));
      if (lineKeys) lineKeys->push_back({orderKey(n), lines->count()});
    }
  }
}

inline void writeIndexFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ixw::need(f != nullptr, "cannot create index");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A text index of the set's kind: an NTX, or a CDX with one tag.
inline std::string textIndex(const std::vector<ixw::KeyEntry>& keys, const char* name, int width, bool foxPro) {
  if (!foxPro) return ixw::ntxFile(keys, {width, 0, false, name, {}});
  ixw::FoxSpec fox;
  fox.keyLength = width;
  fox.expression = name;
  return ixw::cdxFile({{name, keys, fox}});
}

// One set of tables with its indexes, dBASE III (NTX) or FoxPro (CDX):
// LINES and ORDERS on ORDNO, CUSTOMER on CUSTNO.
// Without lines only CUSTOMER and ORDERS are written.
inline void writeXbaseSet(const std::string& folder, int orders, bool foxPro, bool withLines = true) {
  const int customers = customerCount(orders);
  {
    ixw::DbfStream table(folder + "/CUSTOMER.DBF", customerSpec());
    for (int n = 1; n <= customers; ++n) table.add(customerRecord(makeCustomer(n)));
  }
  std::vector<ixw::KeyEntry> keys;
  const char* ext = foxPro ? ".CDX" : ".NTX";
  if (withLines) {
    ixw::DbfStream lines(folder + "/LINES.DBF", lineSpec());
    writeOrders(folder, orders, foxPro, &lines, &keys);
    lines.close();
    writeIndexFile(folder + "/LINES" + ext, textIndex(keys, "ORDNO", kOrderKeyWidth, foxPro));
  } else {
    writeOrders(folder, orders, foxPro);
  }
  keys.clear();
  for (int n = 1; n <= orders; ++n) keys.push_back({orderKey(n), uint32_t(n)});
  writeIndexFile(folder + "/ORDERS" + ext, textIndex(keys, "ORDNO", kOrderKeyWidth, foxPro));
  // Customer numbers are their record numbers, so the keys come in order.
  keys.clear();
  for (int n = 1; n <= customers; ++n)
    keys.push_back({foxPro ? ixw::foxDoubleKey(n) : ixw::ntxNumberKey(n, 6, 0), uint32_t(n)});
  std::string index;
  if (foxPro) {
    ixw::FoxSpec fox;
    fox.keyLength = 8;
    fox.type = 'N';
    fox.expression = "CUSTNO";
    index = ixw::cdxFile({{"CUSTNO", keys, fox}});
  } else {
    index = ixw::ntxFile(keys, {6, 0, false, "CUSTNO", {}});
  }
  writeIndexFile(folder + "/CUSTOMER" + ext, index);
}

}  // namespace kes::samples
