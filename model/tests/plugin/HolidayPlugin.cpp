// A small holiday plug-in for the calendar's tests: two states with provinces and two holidays. The
// build makes it in several forms (see the model tests' CMakeLists): with or without the export
// "HDIsHolidayFree", and with a given answer of "HDBufferLength" or without that export.
#include <cmath>
#include <cstdint>

namespace {

struct Land {
  int32_t number;
  const char16_t* caption;
};
struct State {
  const char16_t* code;
  const char16_t* caption;
  const Land* lands;
  int32_t land_count;
};

constexpr Land kBavaria[] = {{1, u"Oberbayern"}, {3, u"Oberpfalz"}};
constexpr Land kNorthRhine[] = {{1, u"Rheinland"}};
constexpr State kStates[] = {{u"BY", u"Bayern", kBavaria, 2}, {u"NW", u"Nordrhein-Westfalen", kNorthRhine, 1}};
constexpr int32_t kStateCount = 2;

struct Holiday {
  int month;
  int day;
  const char16_t* caption;
};
constexpr Holiday kHolidays[] = {{1, 1, u"Neujahr"}, {5, 1, u"Tag der Arbeit"}};
constexpr int32_t kHolidayCount = 2;

bool Equal(const char16_t* a, const char16_t* b) {
  if (!a || !b) return false;
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

void Copy(char16_t* target, const char16_t* text) {
  while ((*target++ = *text++) != 0) {
  }
}

const State* FindState(const char16_t* code) {
  for (const State& s : kStates) {
    if (Equal(s.code, code)) return &s;
  }
  return nullptr;
}

// Year, month and day of a day count since 1899-12-30.
void Civil(double serial, int& year, int& month, int& day) {
  int64_t z = static_cast<int64_t>(std::floor(serial)) - 25569 + 719468;  // days since 0000-03-01
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

extern "C" {

int32_t HDEnumStates(int32_t index, char16_t* code, char16_t* caption) {
  if (index < 0 || index >= kStateCount) return 0;
  if (code) Copy(code, kStates[index].code);
  if (caption) Copy(caption, kStates[index].caption);
  return 1;
}

int32_t HDEnumLands(int32_t index, const char16_t* state, int32_t* land, char16_t* caption) {
  const State* s = FindState(state);
  if (!s || index < 0 || index >= s->land_count) return 0;
  if (land) *land = s->lands[index].number;
  if (caption) Copy(caption, s->lands[index].caption);
  return 1;
}

int32_t HDEnumHolidays(int32_t index, const char16_t* state, char16_t* caption) {
  if (!FindState(state) || index < 0 || index >= kHolidayCount) return 0;
  if (caption) Copy(caption, kHolidays[index].caption);
  return 1;
}

void HDGetHoliday() {}

int32_t HDIsHoliday(const char16_t* state, int32_t land, const double* date) {
  (void)land;
  if (!FindState(state) || !date) return 0;
  int year = 0, month = 0, day = 0;
  Civil(*date, year, month, day);
  for (int32_t i = 0; i < kHolidayCount; ++i) {
    if (kHolidays[i].month == month && kHolidays[i].day == day) return i + 1;
  }
  return 0;
}

// Counts its calls, so a test sees whether the calendar asked.
int32_t g_free_calls = 0;
int32_t HDFreeCalls() { return g_free_calls; }

#ifndef HD_WITHOUT_FREE
// New Year is free every year, Labour Day only in even years.
int32_t HDIsHolidayFree(const char16_t* state, int32_t land, int32_t holiday, int32_t year) {
  (void)state;
  (void)land;
  ++g_free_calls;
  return holiday == 1 || (holiday == 2 && year % 2 == 0);
}
#endif

#ifdef HD_BUFFER_LENGTH
int32_t HDBufferLength() { return HD_BUFFER_LENGTH; }
#endif
}
