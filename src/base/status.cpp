/*
 * Message lookups and message-rewriting copies of Status; an OK status carries no representation,
 * so it yields the empty message and stays OK through both rewrites.
 */
#include "base/status.h"

namespace pontevia {

const std::string& Status::message() const {
  // A function-local static, so the reference returned for OK outlives the call.
  static const std::string kEmpty;
  return rep_ ? rep_->message : kEmpty;
}

Status Status::WithPrefix(const std::string& prefix) const {
  if (ok()) return Status();
  return Status(rep_->code, prefix + rep_->message);
}

Status Status::WithMessage(std::string message) const {
  if (ok()) return Status();
  return Status(rep_->code, std::move(message));
}

namespace internal {

Status ResultWithoutValue() {
  return Status::InvalidArgument(
      "Error interno del programa: una operación ha terminado sin dar su "
      "resultado. Vuelva a "
      "intentarlo y, si se repite, avise a quien le proporcionó el programa.");
}

}  // namespace internal

}  // namespace pontevia
