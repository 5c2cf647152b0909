#pragma once

#include "core/models/json.h"
#include "core/models/record.h"

#include <QString>
#include <optional>
#include <string_view>

namespace qp {

// The stored theme choice: follow the system, or always light or dark. (The UI layer maps it to
// its own mode; this layer never links Widgets.)
enum class ThemeMode { system, light, dark };

// What a swipe on a list row does. `delete_` is stored as "delete".
enum class SwipeAction { none, archive, delete_, toggleRead, toggleFlag, togglePin, snooze };

enum class ListDensity { comfortable, compact };

template <>
struct EnumInfo<ThemeMode> {
  static constexpr auto typeName = std::string_view("ThemeMode");
  static constexpr std::array names{std::string_view("system"), std::string_view("light"),
                                    std::string_view("dark")};
};

template <>
struct EnumInfo<SwipeAction> {
  static constexpr auto typeName = std::string_view("SwipeAction");
  static constexpr std::array names{std::string_view("none"),       std::string_view("archive"),
                                    std::string_view("delete"),     std::string_view("toggleRead"),
                                    std::string_view("toggleFlag"), std::string_view("togglePin"),
                                    std::string_view("snooze")};
};

template <>
struct EnumInfo<ListDensity> {
  static constexpr auto typeName = std::string_view("ListDensity");
  static constexpr std::array names{std::string_view("comfortable"), std::string_view("compact")};
};

static_assert(EnumInfo<ThemeMode>::names.size() == std::size_t(ThemeMode::dark) + 1);
static_assert(EnumInfo<SwipeAction>::names.size() == std::size_t(SwipeAction::snooze) + 1);
static_assert(EnumInfo<ListDensity>::names.size() == std::size_t(ListDensity::compact) + 1);

// The value whose name is `name`; none when no value has it.
template <DataEnum E>
std::optional<E> enumFromName(QStringView name) {
  for (E candidate : enumValues<E>()) {
    if (QLatin1StringView(enumName(candidate)) == name) return candidate;
  }
  return std::nullopt;
}

template <DataEnum E>
QString enumNameText(E value) {
  return QLatin1StringView(enumName(value)).toString();
}

// The user's local preferences.
struct AppPrefs {
  ThemeMode themeMode = ThemeMode::system;
  SwipeAction swipeLeft = SwipeAction::delete_;
  SwipeAction swipeRight = SwipeAction::archive;
  ListDensity density = ListDensity::comfortable;
  bool conversationView = true;  // the message view's starting mode; no copy changes it
  std::optional<QString> lastLocation;

  struct Changes {
    std::optional<ThemeMode> themeMode;
    std::optional<SwipeAction> swipeLeft;
    std::optional<SwipeAction> swipeRight;
    std::optional<ListDensity> density;
    Clearable<QString> lastLocation;
  };
  AppPrefs copyWith(const Changes& changes) const;

  QString toString() const;

  friend bool operator==(const AppPrefs&, const AppPrefs&) = default;
  friend size_t qHash(const AppPrefs& p, size_t seed = 0) {
    return hashFields(seed, p.themeMode, p.swipeLeft, p.swipeRight, p.density, p.conversationView,
                      p.lastLocation);
  }
};

}  // namespace qp
