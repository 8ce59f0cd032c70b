/*
 * Checks what each driver library shows a host before any cold start: its exported symbols, its
 * answers on a block that holds no instance, and its self-description. Requests go through the
 * single entry point by function code, where 2 is the refusal and 0 the success. The parameterised
 * tests run once per library, while the two info tests are written out per driver because the
 * expected values differ. Err lines are collected throughout, so an unexpected message also fails
 * a test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "driver_kind.h"

namespace {

using namespace drivers_test;

// Members initialise in this order: driver needs kind, and err installs its sink last, after the
// library is loaded.
class DriverLibraryTest : public ::testing::TestWithParam<const DriverKind*> {
 protected:
  const DriverKind& kind = *GetParam();
  const LoadedDriver& driver = Library(kind);
  ErrLines err;
};

// Reads the dynamic symbol table through nm and compares it as a set, so a helper that loses its
// hidden visibility shows up here by name.
TEST_P(DriverLibraryTest, ExportsVpiMainAndNothingElseOfOurs) {
  ASSERT_TRUE(driver.Loaded()) << dlerror();
  std::string command = std::string("nm -D --defined-only ") + kind.path;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    char address[64], type[8], name[900];
    // A line counts when it has address, type and name. The widths leave room for the terminating
    // zero in each array.
    if (std::sscanf(line, "%63s %7s %899s", address, type, name) == 3) names.insert(name);
  }
  // A missing nm or an unreadable library gives a non-zero status, which stops the test before the
  // set is compared.
  ASSERT_EQ(::pclose(pipe), 0);
  // Symbols the linker itself defines in every shared object.
  for (const char* linker : {"_init", "_fini", "__bss_start", "_edata", "_end"})
    names.erase(linker);
  EXPECT_EQ(names, std::set<std::string>{"VpiMain"});
}

TEST_P(DriverLibraryTest, EmptySlotsAndUnknownCodesAnswer2AndTouchNothing) {
  ASSERT_TRUE(driver.Loaded());
  Block block = NewBlock(kind.instanceSize);
  // Block and record both start as zeros, so any byte a driver writes to either is found by the
  // loops below.
  unsigned char record[256] = {};
  for (uint32_t code : {0u, 8u, 9u, 16u, 17u, 18u, 19u, 255u}) {
    EXPECT_EQ(driver.Call(block.get(), code, 1, record), 2) << "code " << code;
  }
  for (std::size_t i = 0; i < kind.instanceSize; ++i)
    ASSERT_EQ(static_cast<unsigned char*>(block.get())[i], 0) << "byte " << i;
  for (unsigned char byte : record) ASSERT_EQ(byte, 0);
  EXPECT_TRUE(err.Lines().empty());
}

TEST_P(DriverLibraryTest, RequestsOnABlockNeverStartedAnswer2) {
  ASSERT_TRUE(driver.Loaded());
  Block block = NewBlock(kind.instanceSize);
  GateIoRecord io{};
  io.text = "X";
  GateParseRecord parse{};
  parse.text = "X";
  // The records are filled in with plausible data, so that the empty block is what earns the 2 and
  // not a missing argument.
  WarmStartParams warm{3};
  struct Case {
    uint32_t code;
    void* data;
  };
  for (Case c : {Case{VPI_WARM_START, &warm}, Case{VPI_SINGLE_ADDRESS_PARSER, &parse},
                 Case{VPI_BLOCK_ADDRESS_PARSER, &parse}, Case{VPI_SINGLE_READ, &io},
                 Case{VPI_BLOCK_READ, &io}, Case{VPI_SINGLE_WRITE, &io}, Case{VPI_BLOCK_WRITE, &io},
                 Case{VPI_END_VPI, nullptr}}) {
    EXPECT_EQ(driver.Call(block.get(), c.code, 1, c.data), 2) << "code " << c.code;
  }
  // Without any block the answer is the same 2, so the pointer has to be checked before it is read
  // through.
  EXPECT_EQ(driver.Call(nullptr, VPI_END_VPI, 1, nullptr), 2);
  EXPECT_TRUE(err.Lines().empty());
}

// The kind's name becomes part of the test name, and gtest accepts just letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(Drivers, DriverLibraryTest, ::testing::Values(&kEy36, &kEy24),
                         [](const auto& info) { return std::string(info.param->name); });

TEST(GetVpiInfoTest, Ey36FillsEveryFieldBeforeAnyColdStart) {
  ErrLines err;
  Block block = NewBlock(kEy36.instanceSize);
  VpiInfo info;
  // A field the driver leaves alone keeps this pattern, for example 0xA5A5A5A5 in a 32-bit one,
  // and fails its check below.
  std::memset(&info, 0xA5, sizeof info);
  ASSERT_EQ(Library(kEy36).Call(block.get(), VPI_GET_VPI_INFO, 1, &info), 0);
  EXPECT_EQ(info.hostCode, 82u);
  EXPECT_STREQ(info.shortName, "Sauter AS 3600-S36");
  EXPECT_EQ(info.instanceSize, sizeof(ey36::DriverInstance));
  EXPECT_EQ(info.portKind, 4u);
  EXPECT_EQ(info.defaultBaud, 19200);
  EXPECT_EQ(info.defaultByteSize, 8);
  EXPECT_EQ(info.defaultStopBits, 0);
  EXPECT_EQ(info.defaultParity, 0);
  EXPECT_EQ(info.infoFlags, 3u);
  const std::string banner = info.banner;
  EXPECT_EQ(banner.front(), '\n');
  EXPECT_EQ(banner.back(), '\n');
  EXPECT_NE(banner.find("\n\xDA\xC4\xC4"), std::string::npos);  // single-line box top
  EXPECT_NE(banner.find("\xB1 V P I S 3 6 \xB1"), std::string::npos);
  EXPECT_NE(banner.find("Sauter EY 3600 driver installed."), std::string::npos);
  EXPECT_NE(banner.find("Sauter EY 3600 Protocol."), std::string::npos);
  EXPECT_NE(banner.find("\xC0\xC4\xC4"), std::string::npos);
  // 0xE2 is the first byte of a box-drawing character in UTF-8, so one such byte means the source
  // text was re-encoded.
  EXPECT_EQ(banner.find('\xE2'), std::string::npos);  // no UTF-8 box characters
  EXPECT_TRUE(err.Lines().empty());
}

TEST(GetVpiInfoTest, Ey24FillsEveryFieldAndReportsItsExit) {
  ErrLines err;
  Block block = NewBlock(kEy24.instanceSize);
  VpiInfo info;
  std::memset(&info, 0xA5, sizeof info);
  ASSERT_EQ(Library(kEy24).Call(block.get(), VPI_GET_VPI_INFO, 1, &info), 0);
  EXPECT_EQ(info.hostCode, 70u);
  EXPECT_STREQ(info.shortName, "Sauter SST 2400-S2N");
  EXPECT_EQ(info.instanceSize, sizeof(ey24::DriverInstance));
  EXPECT_EQ(info.portKind, 4u);
  EXPECT_EQ(info.defaultBaud, 19200);
  EXPECT_EQ(info.defaultByteSize, 7);
  EXPECT_EQ(info.defaultStopBits, 1);
  EXPECT_EQ(info.defaultParity, 3);
  EXPECT_EQ(info.infoFlags, 1u);
  const std::string banner = info.banner;
  const std::string title = "  VPIS2N:  SAUTER ULT 2400 through Numotel              (32 bit) ";
  // The horizontal rules are built from the title's length, so the frame fits it exactly.
  // Comparing the whole string also pins the leading backspace and the missing final newline.
  EXPECT_EQ(banner, "\b\xC9" + std::string(title.size(), '\xCD') + "\xBB\n\xBA" + title +
                        "\xBA\n\xC8" + std::string(title.size(), '\xCD') + "\xBC");
  auto lines = err.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].msgClass, 64);
  // The prefix has no two-digit number although the call passes driver number 1: no cold start has
  // given the block one yet.
  EXPECT_EQ(lines[0].text, "<Msg ID = 259> VPIS2N> GetVpiInfo() exited");
}

}  // namespace
