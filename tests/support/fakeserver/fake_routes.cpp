#include "fakeserver/fake_routes.h"

#include "fakeserver/fake_server.h"

namespace qp::test {

void installRoutes(FakeServer& server) {
  server.route("GET", QStringLiteral("/health"), [](FakeCall&) {
    return FakeAnswer::json({{"status", "ok"}, {"db", "ok"}, {"version", "0.9.0"}});
  });
}

}  // namespace qp::test
