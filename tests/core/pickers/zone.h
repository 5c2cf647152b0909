#pragma once

#include <QByteArray>
#include <ctime>

namespace qp::test {

// Runs a test in a time zone of its own and puts the machine's back after.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone)
      : saved_(qgetenv("TZ")), hadZone_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ZoneScope() {
    if (hadZone_)
      qputenv("TZ", saved_);
    else
      qunsetenv("TZ");
    tzset();
  }

 private:
  QByteArray saved_;
  bool hadZone_;
};

}  // namespace qp::test
