/*
 * Pins down the exact bytes of the requests sent to a station: reads of single points and blocks,
 * the set-up of spontaneous reports, and the short fixed lines. Each request starts with 'P' and a
 * three-digit station and ends with '/'. Builders signal that there is no such request by
 * returning an empty string, and BuildRequest also reports an id.
 */
#include "ey24/protocol/requests.h"

#include <gtest/gtest.h>

#include "reporter_fixture.h"

namespace {

struct RequestCase {
  int memoryType;
  int address;
  uint32_t count;
  uint32_t selector;
  const char* request;
};

class BuildRequestTable : public testing::TestWithParam<RequestCase> {};

// A valid target must give its bytes without any message, so an id reported by mistake fails the
// row too.
TEST_P(BuildRequestTable, Bytes) {
  const RequestCase& c = GetParam();
  auto reporter = ey24_test::CatalogueReporter();
  ey24::ReadTarget t{12, c.memoryType, c.address, c.count, c.selector};
  EXPECT_EQ(ey24::BuildRequest(t, reporter), c.request)
      << static_cast<char>(c.memoryType) << c.address;
  EXPECT_TRUE(reporter.Messages().empty());
}

// Several letters change on the way out, for instance B to 'd' and both C and Y to 'H'. For Z the
// address is split into pages of 16. Address 20 is place 3 on the second page: the page gives 'i',
// and twice the place, 6, is added to 40 and written "<6". Address 128 is place 15 on the eighth
// page, which gives "?0o".
INSTANTIATE_TEST_SUITE_P(
    Singles, BuildRequestTable,
    testing::Values(RequestCase{'A', 5, 1, 0, "P01205A/"}, RequestCase{'F', 7, 1, 0, "P01207F/"},
                    RequestCase{'G', 7, 1, 0, "P01207G/"}, RequestCase{'H', 45, 1, 0, "P01245H/"},
                    RequestCase{'I', 1, 1, 0, "P01201I/"}, RequestCase{'e', 1, 1, 0, "P01201e/"},
                    RequestCase{'w', 1, 1, 0, "P01201w/"}, RequestCase{'B', 3, 1, 0, "P01203d/"},
                    RequestCase{'C', 3, 1, 0, "P01203H/"}, RequestCase{'Y', 3, 1, 0, "P01203H/"},
                    RequestCase{'D', 3, 1, 0, "P01203N/"}, RequestCase{'E', 3, 1, 0, "P01203@/"},
                    RequestCase{'K', 3, 1, 0, "P01203h/"}, RequestCase{'L', 3, 1, 0, "P01203b/"},
                    RequestCase{'V', 3, 1, 0, "P01203C/"}, RequestCase{'Z', 1, 1, 0, "P012<0h/"},
                    RequestCase{'Z', 17, 1, 0, "P012<0i/"}, RequestCase{'Z', 20, 1, 0, "P012<6i/"},
                    RequestCase{'Z', 16, 1, 0, "P012?0h/"},
                    RequestCase{'Z', 128, 1, 0, "P012?0o/"}));

// A block starting at 0 is requested as address 80 and one starting at 40 as "<0". For D the
// selector picks the letter, 0 for 'D' and 1 for 'E'.
INSTANTIATE_TEST_SUITE_P(
    Blocks, BuildRequestTable,
    testing::Values(RequestCase{'A', 0, 32, 0, "P01280A/"}, RequestCase{'A', 40, 32, 0, "P012<0A/"},
                    RequestCase{'D', 0, 4, 0, "P01280D/"}, RequestCase{'D', 0, 4, 1, "P01280E/"},
                    RequestCase{'B', 0, 32, 0, "P01280d/"}, RequestCase{'H', 40, 32, 0, "P012<0H/"},
                    RequestCase{'Z', 17, 16, 0, "P012<0i/"}));

TEST(Ey24BuildRequest, LettersWithoutARequest) {
  auto reporter = ey24_test::CatalogueReporter();
  // Y can be read singly but not as a block, and T can't be read at all; each has its own id.
  EXPECT_EQ(ey24::BuildRequest({12, 'Y', 0, 32, 0}, reporter), "");
  EXPECT_EQ(ey24::BuildRequest({12, 'T', 0, 1, 0}, reporter), "");
  EXPECT_EQ(ey24_test::IdsText(reporter), "433,432");
}

TEST(Ey24InitSpRes, RequestPerLetterAndForm) {
  struct Case {
    ey24::ReportPoint point;
    const char* request;
  };
  auto P = [](int letter, int address, int form, int e, int vvvv, int ffff, int gg, char x) {
    ey24::ReportPoint p;
    p.configured = 1;
    p.station = 12;
    p.address = static_cast<uint8_t>(address);
    p.memoryType = letter;
    p.form = static_cast<uint8_t>(form);
    p.eParam = e;
    p.vvvv = static_cast<uint16_t>(vvvv);
    p.ffff = static_cast<uint16_t>(ffff);
    p.gg = static_cast<uint16_t>(gg);
    p.bLetter = x;
    return p;
  };
  // Groups have fixed places, so those before a value are sent as "@----" and the ones after the
  // last value are left out. A value of 100 therefore comes fourth, as "@0100". The form must suit
  // the letter: form 10 works for Y but gives an empty string for C.
  const Case cases[] = {
      {P('A', 5, 15, 2, 100, 0, 0, 0), "P01205@ @---2 @---- @---- @0100/"},
      {P('A', 45, 19, 1, 20, 0, 0, 'B'),
       "P01245@ @---1 @---- @---- @0020 @---- @---- @---- @---- @---- @---- @--B@/"},
      {P('C', 3, 9, 1, 0, 0, 0, 0), "P01203@ @---1/"},
      {P('C', 41, 13, 0, 0, 0, 0, 'C'),
       "P01241@ @---0 @---- @---- @---- @---- @---- @---- @---- @---- @---- @--C@/"},
      {P('D', 7, 19, 3, 0, 6000, 86, 0),
       "P01207@ @---3 @---- @---- @---- @---- @---- @6000 @86--/"},
      {P('D', 44, 23, 1, 0, 10, 1, 'A'),
       "P01244@ @---1 @---- @---- @---- @---- @---- @0010 @01-- @---- @---- @--A@/"},
      {P('H', 5, 9, 2, 0, 0, 0, 0), "P01205@ @---2/"},
      {P('Y', 5, 10, 3, 0, 0, 0, 0), "P01205@ @---3/"},
      {P('H', 46, 13, 1, 0, 0, 0, 'C'),
       "P01246@ @---1 @---- @---- @---- @---- @---- @---- @---- @---- @---- @--C@/"},
      {P('Y', 47, 14, 0, 0, 0, 0, 'B'),
       "P01247@ @---0 @---- @---- @---- @---- @---- @---- @---- @---- @---- @--B@/"},
      {P('C', 3, 10, 1, 0, 0, 0, 0), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ey24::BuildRequestForInitSpRes(c.point), c.request);
}

TEST(Ey24Requests, FixedLines) {
  // Stations are padded to three digits and addresses to two; the clock values are padded as well,
  // so 9 and 5 become "@0905".
  EXPECT_EQ(ey24::StationCheckRequest(7), "P00740H/");
  EXPECT_EQ(ey24::AcknowledgeRequest(12, 5), "P01205@ @--@-/");
  EXPECT_EQ(ey24::DisableReportRequest(12, 45), "P01245@ @---3/");
  EXPECT_EQ(ey24::ClockDateRequest(12, 3, 7, 2026), "P01240B @0307 @2026/");
  EXPECT_EQ(ey24::ClockTimeRequest(12, 9, 5), "P01240O @0905/");
}

}  // namespace
