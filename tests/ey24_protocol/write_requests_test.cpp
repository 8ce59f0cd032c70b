/*
 * Checks the request texts that BuildWriteRequest produces from a gate's address and the host's
 * value, and the message ids of refused writes. The table covers the memory types that carry a
 * plain number; separate tests cover time synchronisation, the command gates and the parsers for
 * station ranges and timed connections. A request starts with "P" and the three-character station
 * and, for table gates, ends with "/". WriteInputs carries everything besides the address, so a
 * test that reuses one keeps the fields it set earlier.
 */
#include "ey24/protocol/write_requests.h"

#include <gtest/gtest.h>

#include <string>

#include "ey24/protocol/address.h"
#include "calendar_time.h"
#include "reporter_fixture.h"

namespace {

struct WriteCase {
  const char* gate;
  int station;
  int memoryType;
  int address;
  int32_t value;
  // 0 means the request was built, 1 that the value, address or other input was refused, and 2
  // that the memory type is unknown, as for 'X'.
  int result;
  // Empty for a refusal: nothing may be left in the string that a caller could send.
  std::string request;
  const char* ids;
};

class BuildWriteRequestTable : public testing::TestWithParam<WriteCase> {};

TEST_P(BuildWriteRequestTable, Bytes) {
  const WriteCase& c = GetParam();
  auto reporter = ey24_test::CatalogueReporter();
  ey24::WriteInputs in;
  in.value = c.value;
  // A fresh string per row, so text from an earlier row cannot hide a request that was not
  // written.
  std::string request;
  EXPECT_EQ(ey24::BuildWriteRequest({c.station, c.memoryType, c.address, c.gate}, in, reporter, 1,
                                    request),
            c.result)
      << c.gate << " " << c.value;
  EXPECT_EQ(request, c.request) << c.gate;
  EXPECT_EQ(ey24_test::IdsText(reporter), c.ids) << c.gate;
}

INSTANTIATE_TEST_SUITE_P(
    Letters, BuildWriteRequestTable,
    testing::Values(WriteCase{"012A45", 12, 'A', 45, 100, 0, "P01245A @4100/", ""},
                    WriteCase{"012A40", 12, 'A', 40, 100, 1, "", "548"},
                    WriteCase{"012A45", 12, 'A', 45, 4001, 1, "", "549"},
                    WriteCase{"012w45", 12, 'w', 45, -4000, 0, "P01245w @0000/", ""},
                    WriteCase{"012I03", 12, 'I', 3, -12, 0, "P01203I @3988/", ""},
                    WriteCase{"012G03", 12, 'G', 3, 500, 0, "P01203G @0500/", ""},
                    WriteCase{"012G42", 12, 'G', 42, 500, 1, "", "559"},
                    WriteCase{"012G03", 12, 'G', 3, 9999, 0, "P01203G @9999/", ""},
                    WriteCase{"012G03", 12, 'G', 3, 10000, 1, "", "551"},
                    WriteCase{"012G03", 12, 'G', 3, -1, 1, "", "551"},
                    WriteCase{"012V03", 12, 'V', 3, 4321, 0, "P01203C @4321/", ""},
                    WriteCase{"012V43", 12, 'V', 43, 1, 1, "", "558"},
                    WriteCase{"012V03", 12, 'V', 3, 10000, 1, "", "551"},
                    WriteCase{"012V03", 12, 'V', 3, -5, 1, "", "551"},
                    WriteCase{"012F07", 12, 'F', 7, 9999, 0, "P01207F @9999/", ""},
                    WriteCase{"012F07", 12, 'F', 7, 10000, 1, "", "551"},
                    WriteCase{"012e07", 12, 'e', 7, 5999, 0, "P01207e @9999/", ""},
                    WriteCase{"012e07", 12, 'e', 7, -4001, 1, "", "553"},
                    WriteCase{"012B03", 12, 'B', 3, 1, 0, "P01203H @A@--/", ""},
                    WriteCase{"012B03", 12, 'B', 3, 0, 0, "P01203H @D@--/", ""},
                    WriteCase{"012B03", 12, 'B', 3, 2, 1, "", "545"},
                    WriteCase{"012B03", 12, 'B', 3, 256, 1, "", "544"},
                    WriteCase{"012C02", 12, 'C', 2, 3, 0, "P01202H @@A--/", ""},
                    WriteCase{"012C02", 12, 'C', 2, 12, 0, "P01202H @J@--/", ""},
                    WriteCase{"012C02", 12, 'C', 2, 9, 1, "", "542"},
                    WriteCase{"012C41", 12, 'C', 41, 1, 1, "", "540"},
                    WriteCase{"012D05", 12, 'D', 5, 1234567, 0, "P01205D @0123 @4567/", ""},
                    WriteCase{"012D05", 12, 'D', 5, 100000000, 1, "", "561"},
                    WriteCase{"012E06", 12, 'E', 6, 2, 0, "P01206@ @---2/", ""},
                    WriteCase{"012E06", 12, 'E', 6, 4, 1, "", "547"},
                    WriteCase{"012K09", 12, 'K', 9, 0x21, 0, "P01209h @AB--/", ""},
                    WriteCase{"012K09", 12, 'K', 9, 256, 1, "", "555"},
                    WriteCase{"012L10", 12, 'L', 10, 0x34, 0, "P01210b @--DC/", ""},
                    WriteCase{"012Z017", 12, 'Z', 17, 6302200, 0, "P012<0i @0630 @2200/", ""},
                    WriteCase{"012Z020", 12, 'Z', 20, 7001900, 0, "P012<6i @0700 @1900/", ""},
                    WriteCase{"012Z001", 12, 'Z', 1, 99999999, 0, "P012<0h @9999 @9999/", ""},
                    WriteCase{"012Z001", 12, 'Z', 1, 100000000, 1, "", "561"},
                    WriteCase{"012Z001", 12, 'Z', 1, -1, 1, "", "561"},
                    WriteCase{"???A45", 12345, 'A', 45, 0, 0, "P???45A @4000/", ""},
                    WriteCase{"012X", 12, 'X', 0, 0, 2, "", "563"}));

TEST(Ey24WriteRequests, RefusalTexts) {
  auto reporter = ey24_test::CatalogueReporter();
  ey24::WriteInputs in;
  in.value = 256;
  std::string request;
  // The same reporter takes both refusals, so the two messages must arrive in call order.
  ey24::BuildWriteRequest({12, 'K', 9, "012K09"}, in, reporter, 1, request);
  in.value = 1;
  ey24::BuildWriteRequest({12, 'A', 40, "012A40"}, in, reporter, 1, request);
  ASSERT_EQ(reporter.Messages().size(), 2u);
  EXPECT_EQ(reporter.Messages()[0].text,
            "VPIS2N01> BuildWriteRequest() value 256 out of range, gate '012K09'");
  EXPECT_EQ(reporter.Messages()[0].msgClass, 64);
  // The text for a refused address names the refused range, here the one that contains 40.
  EXPECT_NE(reporter.Messages()[1].text.find("40..41"), std::string::npos);
}

TEST(Ey24WriteRequests, TimeSynchronisation) {
  auto reporter = ey24_test::CatalogueReporter();
  std::tm tm = testing_support::CalendarTime(2026, 12, 18, 10, 37, 5);
  // The weekday is set by hand because the request is built from the fields of the tm as given.
  tm.tm_wday = 5;
  ey24::WriteInputs in;
  in.localTime = tm;
  std::string request;
  ASSERT_EQ(ey24::BuildWriteRequest({12, 'T', 0, "012T"}, in, reporter, 1, request), 0);
  EXPECT_EQ(request, "P01240B @1812 @2026 @0555 @1037/");
  // With 107 the last two digits of the third group change from 55 to 77, although the weekday in
  // the tm is still 5; date and time stay the same.
  in.value = 107;
  ASSERT_EQ(ey24::BuildWriteRequest({12345, 'T', 0, "???T"}, in, reporter, 1, request), 0);
  EXPECT_EQ(request, "P???40B @1812 @2026 @0577 @1037/");
  // Without a local time there is nothing to send, so the write is refused with 562. The two
  // requests before it reported no message.
  in.localTime.reset();
  EXPECT_EQ(ey24::BuildWriteRequest({12, 'T', 0, "012T"}, in, reporter, 1, request), 1);
  EXPECT_EQ(ey24_test::IdsText(reporter), "562");
}

TEST(Ey24WriteRequests, CommandGates) {
  auto reporter = ey24_test::CatalogueReporter();
  ey24::WriteInputs in;
  std::string request;
  // "#" in the command text stands for the byte 0x06 in the request.
  in.text = "P012#/";
  ASSERT_EQ(
      ey24::BuildWriteRequest({1000, ey24::kMemCommandText, 0, "!T"}, in, reporter, 1, request), 0);
  EXPECT_EQ(request, "P012\x06/");

  // A write of 0 to "!W" is refused with 539; the value 1 further down sends the request.
  in.value = 0;
  EXPECT_EQ(ey24::BuildWriteRequest({1000, ey24::kMemWrite, 0, "!W"}, in, reporter, 1, request), 1);
  EXPECT_EQ(ey24_test::IdsText(reporter), "539");
  in.value = 1;
  in.prefix = "P01205H ";
  in.suffix = "/";
  // The blank third word ends the data, so "C@-- " is not sent although it is filled. Each word
  // sent gets an "@" in front, and the blank after the last one is dropped before the suffix.
  in.dataWords = {"A@-- ", "B@-- ", "     ", "C@-- "};
  ASSERT_EQ(ey24::BuildWriteRequest({1000, ey24::kMemWrite, 0, "!W"}, in, reporter, 1, request), 0);
  EXPECT_EQ(request, "P01205H @A@-- @B@--/");

  // A byte can be given as two hex digits in angle brackets: "<0d>" becomes a carriage return.
  in.text = "AB<0d>";
  ASSERT_EQ(ey24::BuildWriteRequest({1000, ey24::kMemStatus, 0, "!S"}, in, reporter, 1, request),
            0);
  EXPECT_EQ(request, "AB\r");
  // Refused forms: a ">" without its "<", a bracket left open, three digits, no digits, and a
  // digit that is not hex.
  for (const char* bad : {"A>B", "A<0d", "<123>", "<>", "<0g>"}) {
    in.text = bad;
    EXPECT_EQ(ey24::BuildWriteRequest({1000, ey24::kMemStatus, 0, "!S"}, in, reporter, 1, request),
              1)
        << bad;
  }
}

TEST(Ey24WriteRequests, StationRangesAndTimedConnections) {
  struct Range {
    const char* text;
    bool ok;
    int first;
    int last;
  };
  // "1.5" means stations 1 to 5 and a single number means just that station, except 1000, which
  // stands for the full range 0 to 999. A range that runs backwards, such as "5.1", is refused.
  const Range ranges[] = {{"1.5", true, 1, 5},       {"1000", true, 0, 999},
                          {"12", true, 12, 12},      {"5.1", false, 0, 0},
                          {"1..5", false, 0, 0},     {"1001", false, 0, 0},
                          {"1234.5", false, 0, 0},   {"", false, 0, 0},
                          {"12345678", false, 0, 0}, {"a.5", false, 0, 0}};
  for (const Range& r : ranges) {
    const auto range = ey24::ParseStationRange(r.text);
    EXPECT_EQ(range.has_value(), r.ok) << r.text;
    // The check on range keeps a wrongly refused text from dereferencing an empty optional; the
    // mismatch has already been recorded above.
    if (range && r.ok) {
      EXPECT_EQ(range->first, r.first) << r.text;
      EXPECT_EQ(range->last, r.last) << r.text;
    }
  }
  const auto timed = ey24::ParseTimedConnection("12 30");
  ASSERT_TRUE(timed);
  EXPECT_EQ(timed->station, 12);
  EXPECT_EQ(timed->minutes, 30);
  EXPECT_FALSE(ey24::ParseTimedConnection("12"));
  // 1000 selects all stations in a range but is no valid station here. Both numbers are required,
  // and 101 minutes is too long.
  EXPECT_FALSE(ey24::ParseTimedConnection("1000 5"));
  EXPECT_FALSE(ey24::ParseTimedConnection("12 101"));
}

}  // namespace
