#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace qp::state {

// A fault of the program rather than of the world ("Overridden in main()", a holder read after
// its scope ended, a cycle between holders). Never worth a retry.
class ProgrammingError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// A holder failed because a holder it watches failed; that holder retries by itself.
class DependencyError : public std::runtime_error {
 public:
  DependencyError(const QString& provider, std::exception_ptr inner);

  const QString& provider() const { return provider_; }
  std::exception_ptr inner() const { return inner_; }

 private:
  QString provider_;
  std::exception_ptr inner_;
};

bool isProgrammingError(std::exception_ptr error);
bool isDependencyError(std::exception_ptr error);
// The failure itself, with every DependencyError around it removed.
std::exception_ptr rootCause(std::exception_ptr error);

}  // namespace qp::state
