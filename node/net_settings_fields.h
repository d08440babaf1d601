// Writing the fields of GLOBAL.NET (NetSettings), which the door itself only
// reads. Texts are counted strings cut to their field; bytes that no field
// names keep what they hold.
#pragma once

#include <cstdint>
#include <string_view>

#include "exchange/net_settings.h"

namespace kelvarn {

// Field widths, for checking values before they are set.
inline constexpr std::size_t kSettingsSysopMax = 25;
inline constexpr std::size_t kSettingsCodeMax = 8;
inline constexpr std::size_t kSettingsWorkDirectoryMax = 25;
inline constexpr std::size_t kSettingsSendDirectoryMax = 78;
inline constexpr std::size_t kSettingsTagLineMax = 60;

void set_sysop_name(NetSettings& s, std::string_view name);
void set_hub_code(NetSettings& s, std::string_view code);
void set_file_send_directory(NetSettings& s, std::string_view dir);
void set_verification_flag(NetSettings& s, char flag);
void set_import_age_limit(NetSettings& s, std::int16_t days);
void set_incoming_files_flag(NetSettings& s, char flag);
void set_incoming_packet_limit(NetSettings& s, std::int32_t limit);
void set_closed_window(NetSettings& s, std::int16_t from_hour, std::int16_t from_minute,
                       std::int16_t until_hour, std::int16_t until_minute);
void set_tag_line(NetSettings& s, std::string_view tag_line);

}  // namespace kelvarn
