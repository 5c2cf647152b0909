/*
 * Builds the Linux platform and returns runHost's result as exit code.
 */
#include "core/host_main.h"
#include "linux/linux_platform.h"

int main(int argc, char** argv) {
  qp::host::LinuxHostPlatform platform(argc, argv);
  return qp::host::runHost(platform);
}
