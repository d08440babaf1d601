#include "msgbase/cutoff_date.h"

#include "platform/process_state.h"
#include "runtime/clock_text.h"
#include "support/day_number.h"
#include "support/number_text.h"

namespace kelvarn {

CutoffState& cutoff_state() {
  static CutoffState state;
  return state;
}

void reset_cutoff_state() {
  cutoff_state() = CutoffState{};
}
KELVARN_PROCESS_STATE(cutoff_date, reset_cutoff_state);

std::string cutoff_date_for(int days) {
  // The two-digit year of the date text read as a year of the 1900s; the two
  // digits are all that is written back.
  const uint16_t today =
      date_to_day(digits_int(day_text()), digits_int(month_text()),
                  static_cast<int16_t>(1900 + digits_int(year_text())));
  int day = 0, month = 0, year = 0;
  day_to_date(add_to_date(today, static_cast<int16_t>(-days), 0, 0), day, month, year);
  return two_digits(month) + "-" + two_digits(day) + "-" + two_digits(year % 100);
}

void compute_cutoff_date(int days) {
  cutoff_state().date = cutoff_date_for(days);
}

bool date_before(std::string_view date, std::string_view cutoff) {
  // Years (characters 7 and 8), then months (1 and 2), then days (4 and 5).
  static constexpr std::size_t kParts[] = {6, 0, 3};
  if (date.size() < 8 || cutoff.size() < 8) return false;
  for (std::size_t at : kParts) {
    const int order = cutoff.substr(at, 2).compare(date.substr(at, 2));
    if (order != 0) return order > 0;
  }
  return false;
}

bool is_before_cutoff(std::string_view date) {
  return date_before(date, cutoff_state().date);
}

}  // namespace kelvarn
