#pragma once

// Stands in for the mobile platform's push library: answers as told and keeps the callbacks,
// so a test can play the distributor.

#include "features/notifications/push_channel.h"

namespace qp::test {

class FakeConnector final : public PushConnector {
 public:
  Future<bool> initialize(Callbacks c) override {
    callbacks = std::move(c);
    ++initializations;
    return ready(hasDistributor);
  }
  Future<std::optional<QString>> distributor() override { return ready(current); }
  Future<QStringList> distributors() override { return ready(installed); }
  Future<bool> useDefaultDistributor() override {
    if (defaultUsable && !installed.isEmpty() && !current) current = installed.first();
    return ready(current.has_value());
  }
  Future<void> saveDistributor(QString d) override {
    current = d;
    return ready();
  }
  Future<void> registerApp(QString instance, QString key) override {
    registered << instance + u" " + key;
    return ready();
  }
  Future<void> unregister(QString instance) override {
    unregistered << instance;
    return ready();
  }

  Callbacks callbacks;
  bool hasDistributor = false;
  bool defaultUsable = true;  // else the user has to choose
  std::optional<QString> current;
  QStringList installed;
  int initializations = 0;
  QStringList registered;
  QStringList unregistered;
};

}  // namespace qp::test
