/*
 * Keeps one process-wide call in a function-local static, so hostChannels can answer, with an
 * empty function, before setHostChannels has run.
 */
#include "platform/os/host_channels.h"

namespace qp::os {

namespace {

HostChannelCall& installed() {
  static HostChannelCall call;
  return call;
}

}  // namespace

void setHostChannels(HostChannelCall call) {
  installed() = std::move(call);
}

const HostChannelCall& hostChannels() {
  return installed();
}

}  // namespace qp::os
