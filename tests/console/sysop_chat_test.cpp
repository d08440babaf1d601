#include "console/sysop_chat.h"

#include <string>

#include "console/sysop_key.h"
#include "devices/keyboard.h"
#include "platform/idle.h"
#include "runtime/door_state.h"
#include "runtime/keys.h"
#include "tests/console/console_fixture.h"

namespace kelvarn::testing {
namespace {

class SysopChat : public ConsoleTest {
 protected:
  // The sysop types `keys`, then ESC; what the chat showed after its banner.
  std::string chat(std::string_view keys) {
    keyboard_feed(keys);
    keyboard_push(27, 0);
    sysop_chat();
    std::string t = traced();
    const std::string banner = "Sysop CHAT active at 02:01\r\n";
    std::size_t from = t.rfind(banner);
    EXPECT_NE(from, std::string::npos);
    from += banner.size();
    return t.substr(from, t.find("\r\nSysop CHAT ended", from) - from);
  }
};

TEST_F(SysopChat, BannerAndLogEntries) {
  EXPECT_EQ(chat("hi"), "hi");
  EXPECT_EQ(console, "Press (ESC) to exit chat mode.  ");
  std::string log = caller_log();
  EXPECT_NE(log.find("      Sysop CHAT active at 02:01"), std::string::npos);
  EXPECT_NE(log.find("      Sysop CHAT ended at 02:01"), std::string::npos);
  EXPECT_FALSE(door_state().chat_active);
}

TEST_F(SysopChat, WordWrapNearTheRightEdge) {
  struct Case {
    std::string keys;
    std::string shown;
  } cases[] = {
      // A word after a blank past column 68 starts a new line.
      {std::string(68, 'a') + " b", std::string(68, 'a') + " \r\nb"},
      {std::string(66, 'a') + " b", std::string(66, 'a') + " b"},
      // A word without a blank breaks at the edge.
      {std::string(78, 'a') + "cd", std::string(78, 'a') + "\r\ncd"},
      // A blank at column 79 ends the line instead.
      {std::string(78, 'a') + " x", std::string(78, 'a') + "\r\nx"},
      {"ab\rc", "ab\r\nc"},
      {"ab\x7f"
       "c",
       "ab\b \bc"},
      {"\x7fq", "q"},  // nothing to take back at column 1
      {"a\n\x1a"
       "b",
       "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(chat(c.keys), c.shown) << c.keys;
}

TEST_F(SysopChat, CallersEscapeIsIgnoredAndColoursTellWhoTyped) {
  remote_caller();
  DoorState& s = door_state();
  s.graphics = true;
  caller_types("x\x1by");
  // The sysop answers once the caller's keys are all taken.
  set_idle_waiter([] { keyboard_feed("!"), keyboard_push(27, 0); });
  sysop_chat();
  std::string t = traced();
  // White was already in force for the log line.
  EXPECT_NE(t.find("02:01\r\nxy\x1b[1;32m!\r\n\x1b[1;37mSysop CHAT ended"),
            std::string::npos);
  EXPECT_NE(caller_log().find("Sysop CHAT ended"), std::string::npos);
}

TEST_F(SysopChat, LostCallerEndsChat) {
  door_state().dropped = true;
  sysop_chat();
  EXPECT_NE(caller_log().find("Sysop CHAT ended"), std::string::npos);
  EXPECT_FALSE(door_state().chat_active);
}

TEST_F(SysopChat, F10ThenEscapeLeavesOneReturnTyped) {
  DoorState& s = door_state();
  s.credit_rate = '3';
  keyboard_push(0, kScanF10);
  keyboard_push(27, 0);
  EXPECT_EQ(get_key(), kKeyNone);
  EXPECT_EQ(s.type_ahead, "\r");
  EXPECT_EQ(s.line_count, kLinesStop);
  EXPECT_EQ(s.credit_rate, '3');  // the chat's own rate is given up again
}

TEST_F(SysopChat, CannotBeEnteredTwice) {
  door_state().chat_active = true;
  sysop_chat();
  EXPECT_EQ(traced(), "");
  EXPECT_TRUE(door_state().chat_active);
}

}  // namespace
}  // namespace kelvarn::testing
