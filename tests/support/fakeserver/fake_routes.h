#pragma once

namespace qp::test {

class FakeServer;

// Installs a route for every server operation, backed by the server's store.
void installRoutes(FakeServer& server);

}  // namespace qp::test
