/*
 * Checks the text of the participating node list down to each space and line end. The layout tests
 * compare a block or the heading with text spelled out here: head_of, the expected conference
 * lines, then kTail. The tests that write the file take their expected text from node_list_heading
 * and node_list_block themselves, so they check which records are listed and in what order, not
 * the layout.
 */
#include "exchange/node_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/exchange/caller_on_line.h"
#include "tests/exchange/node_records.h"

namespace kelvarn {
namespace {

// A node carrying GEN, CONF2, CONF3, ... up to `conferences` entries.
NodeRecord node(std::string_view code, std::size_t conferences) {
  // Inside namespace kelvarn, testing:: finds kelvarn::testing, the helpers of node_records.h, not
  // GoogleTest.
  testing::Conferences carried;
  for (std::size_t i = 1; i <= conferences; ++i)
    carried.emplace_back(i == 1 ? "GEN" : "CONF" + std::to_string(i), 0);
  return testing::node(code, carried);
}

std::string head_of(std::string_view code) {
  return "BBSCode      : " + std::string(code) +
         "\r\n"
         "Sysop        : NODE SYSOP\r\n"
         "Regional HUB : E\r\n"
         "Tag          : The " +
         std::string(code) +
         " board\r\n"
         " \r\n"
         "Conferences Carried:\r\n"
         " \r\n";
}

const std::string kTail = std::string(74, '-') + "\r\n \r\n \r\n";

TEST(NodeList, BlockLayoutByNumberOfConferences) {
  // Each name is right-aligned in ten columns (seven spaces and GEN, five and CONF2), so a full
  // line of seven is 70 long. A full line breaks at once, and " \r\n \r\n" closes whatever came
  // before: with nine conferences it follows CONF9 directly, with seven it starts a line of its
  // own.
  const std::string seven =
      "       GEN     CONF2     CONF3     CONF4     CONF5     CONF6     CONF7";
  ASSERT_EQ(seven.size(), 70u);
  struct Case {
    std::size_t conferences;
    std::string lines;
  } cases[] = {
      {0, " \r\n \r\n"},
      {7, seven + "\r\n \r\n \r\n"},
      {9, seven + "\r\n     CONF8     CONF9 \r\n \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conferences);
    EXPECT_EQ(node_list_block(node("ABC", c.conferences)),
              head_of("ABC") + c.lines + kTail);
  }
}

TEST(NodeList, ConferencesEndAtTheFirstFreeEntry) {
  NodeRecord r = node("ABC", 3);
  // Entries count from 1, so this frees CONF2. CONF3 still stands in entry 3 but must not be
  // listed.
  r.free_conference(2);
  EXPECT_EQ(node_list_block(r), head_of("ABC") + "       GEN \r\n \r\n" + kTail);
}

TEST(NodeList, Heading) {
  EXPECT_EQ(node_list_heading("12-22-26"),
            std::string(24, ' ') + "Vormast Participating Node List\r\n" +
                std::string(24, ' ') + std::string(31, '-') + "\r\n" +
                std::string(35, ' ') + "12-22-26\r\n \r\n");
}

class WriteNodeList : public CallerOnLineTest {};

TEST_F(WriteNodeList, ListsEveryRegistryRecordInFileOrder) {
  std::string registry;
  // The codes are not in alphabetical order, so a sorted list would not match.
  for (const NodeRecord& r : {node("HUB", 2), node("ABC", 0), node("XYZ", 9)}) {
    registry.append(reinterpret_cast<const char*>(r.bytes().data()), NodeRecord::kSize);
  }
  hub.write("NET/BBS.NET", registry);
  // The old list is longer than the new one; bytes left behind by an overwrite without truncation
  // would show in the comparison.
  hub.write("NET/WORK/NODELIST", std::string(5000, 'x'));

  write_node_list();

  EXPECT_EQ(hub.read("NET/WORK/NODELIST"),
            node_list_heading("12-22-26") + node_list_block(node("HUB", 2)) +
                node_list_block(node("ABC", 0)) + node_list_block(node("XYZ", 9)));
}

TEST_F(WriteNodeList, AnEmptyRegistryGivesTheHeadingOnly) {
  hub.write("NET/BBS.NET", "");
  write_node_list();
  EXPECT_EQ(hub.read("NET/WORK/NODELIST"), node_list_heading("12-22-26"));
}

}  // namespace
}  // namespace kelvarn
