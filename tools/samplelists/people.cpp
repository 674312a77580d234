// The names and addresses of the sample lists, drawn from the tables by a
// fixed pseudo-random sequence.
#include <algorithm>

#include "common/screen/numbers.h"
#include "common/screen/strings.h"
#include "tools/samplelists/samplelists.h"

namespace {

// Where one name of the presort list goes.
struct Slot {
  const Place* place;
  std::string route;  // empty outside the USPS
  bool foreign;
};

std::string Digits(SampleSequence& s, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('0' + SampleBelow(s, 10));
  return text;
}

// MMDDYY between 1980 and 1991.
std::string SampleDate(SampleSequence& s) {
  const int year = 80 + SampleBelow(s, 12);
  const int month = 1 + SampleBelow(s, 12);
  const int day = 1 + SampleBelow(s, 28);
  return PadLeft(std::to_string(month), 2, '0') + PadLeft(std::to_string(day), 2, '0') +
         PadLeft(std::to_string(year), 2, '0');
}

std::string StreetAddress(SampleSequence& s, const SampleTables& t) {
  return std::to_string(1 + SampleBelow(s, 9899)) + " " + PickSample(s, t.Streets) + " " +
         PickSample(s, t.StreetTypes);
}

// The delivery address fits the route: rural and highway contract routes
// have boxes on the route, a box section post office boxes.
std::string DeliveryAddress(SampleSequence& s, const SampleTables& t, std::string_view route) {
  if (route.empty()) return StreetAddress(s, t);
  const int route_number = TextToInt(route.substr(1));
  switch (route[0]) {
    case 'R': return "RR " + std::to_string(route_number) + " Box " + std::to_string(1 + SampleBelow(s, 480));
    case 'H': return "HC " + std::to_string(route_number) + " Box " + std::to_string(1 + SampleBelow(s, 240));
    case 'B': return "PO Box " + std::to_string(1 + SampleBelow(s, 4999));
    default: return StreetAddress(s, t);
  }
}

char RegionOf(std::string_view zip) {
  switch (zip.empty() ? '?' : zip[0]) {
    case '0': case '1': case '2': return 'E';
    case '3': case '7': return 'S';
    case '4': case '5': case '6': return 'C';
    case '8': case '9': return 'W';
    default: return 'F';
  }
}

const Place& PlaceOf(const SampleTables& t, std::string_view zip) {
  return *std::find_if(t.Places.begin(), t.Places.end(), [zip](const Place& p) { return p.Zip == zip; });
}

std::vector<Slot> PresortSlots(const SampleTables& t, SampleSequence& s) {
  std::vector<Slot> slots;
  for (const PlanLine& plan : t.Plan) {
    const Place& place = PlaceOf(t, plan.Zip);
    for (int n = 0; n < plan.Names; ++n) {
      slots.push_back({&place, plan.Routes[static_cast<std::size_t>(n) % plan.Routes.size()], false});
    }
  }
  std::vector<const Place*> spare;
  for (const Place& place : t.Places) {
    const bool planned =
        std::any_of(t.Plan.begin(), t.Plan.end(), [&place](const PlanLine& p) { return p.Zip == place.Zip; });
    if (!planned) spare.push_back(&place);
  }
  for (int n = 0; n < t.ResidualNames && !spare.empty(); ++n) {
    const std::string route = "C" + PadLeft(std::to_string(1 + SampleBelow(s, 40)), 3, '0');
    slots.push_back({spare[static_cast<std::size_t>(n) % spare.size()], route, false});
  }
  for (int n = 0; n < t.ForeignNames; ++n) {
    slots.push_back({&t.Foreign[static_cast<std::size_t>(n) % t.Foreign.size()], "", true});
  }
  // A list is not kept in ZIP order: deal the names out at random.
  for (std::size_t i = slots.size(); i > 1; --i) {
    std::swap(slots[i - 1], slots[static_cast<std::size_t>(SampleBelow(s, static_cast<int>(i)))]);
  }
  return slots;
}

}  // namespace

std::uint32_t NextSample(SampleSequence& sequence) {
  sequence.State = sequence.State * 1664525u + 1013904223u;
  return sequence.State;
}

int SampleBelow(SampleSequence& sequence, int n) {
  if (n < 1) return 0;
  return static_cast<int>((NextSample(sequence) >> 8) % static_cast<std::uint32_t>(n));
}

// Fields: first name, last name, address, city, state, key code, member,
// walk sequence, since, rating, region, ZIP+4, delivery point, route.
std::vector<SampleRecord> MakePresortRecords(const SampleTables& t) {
  SampleSequence s{19910727};
  std::vector<SampleRecord> records;
  for (const Slot& slot : PresortSlots(t, s)) {
    SampleRecord r;
    r.push_back(PickSample(s, t.FirstNames));
    r.push_back(PickSample(s, t.LastNames));
    r.push_back(DeliveryAddress(s, t, slot.route));
    r.push_back(slot.place->City);
    r.push_back(slot.place->State);
    r.push_back(std::string(1, static_cast<char>('A' + SampleBelow(s, 6))) + Digits(s, 1));
    r.push_back(SampleBelow(s, 3) == 0 ? "N" : "Y");
    r.push_back(slot.route.empty() || slot.route[0] == 'B' ? "" : std::to_string(1 + SampleBelow(s, 999)));
    r.push_back(SampleDate(s));
    r.push_back(std::to_string(1 + SampleBelow(s, 5)));
    r.push_back(std::string(1, slot.foreign ? 'F' : RegionOf(slot.place->Zip)));
    // Three names in four carry ZIP+4 and the delivery point digits.
    const bool zip4 = !slot.foreign && SampleBelow(s, 4) != 0;
    r.push_back(zip4 ? slot.place->Zip + "-" + Digits(s, 4) : slot.place->Zip);
    r.push_back(zip4 ? Digits(s, 2) : "");
    r.push_back(slot.route);
    records.push_back(std::move(r));
  }
  return records;
}

// Fields: account, company, department, first name, initial, last name,
// job title, address, suite, city, state, phone, since, active, orders, ZIP.
std::vector<SampleRecord> MakeMaintenanceRecords(const SampleTables& t) {
  static constexpr std::string_view kDepartments[] = {"Acct", "Sale", "Purc", "Admn", "Ship"};
  SampleSequence s{15};
  std::vector<SampleRecord> records;
  for (std::size_t n = 0; n < t.Companies.size(); ++n) {
    const Place& place = t.Places[t.Places.size() - 1 - (n * 5) % t.Places.size()];
    SampleRecord r;
    r.push_back(std::to_string(100101 + 17 * static_cast<int>(n)));
    r.push_back(t.Companies[n]);
    r.push_back(std::string(kDepartments[SampleBelow(s, 5)]));
    r.push_back(PickSample(s, t.FirstNames));
    r.push_back(std::string(1, static_cast<char>('A' + SampleBelow(s, 26))));
    r.push_back(PickSample(s, t.LastNames));
    r.push_back(PickSample(s, t.JobTitles));
    r.push_back(StreetAddress(s, t));
    r.push_back(SampleBelow(s, 2) == 0 ? "" : "Suite " + std::to_string(100 * (1 + SampleBelow(s, 9))));
    r.push_back(place.City);
    r.push_back(place.State);
    // 555-01xx numbers are never given to a subscriber.
    r.push_back(std::to_string(201 + SampleBelow(s, 789)) + "55501" + Digits(s, 2));
    r.push_back(SampleDate(s));
    r.push_back(SampleBelow(s, 4) == 0 ? "N" : "Y");
    r.push_back(std::to_string(SampleBelow(s, 240)));
    r.push_back(place.Zip);
    records.push_back(std::move(r));
  }
  return records;
}
