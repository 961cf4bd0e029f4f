/*
 * Builds the talk signature table once, on the first call, in the order of TalkOperation, so an
 * operation's enum value indexes its signature.
 */
#include "core/infer/domains/talk.h"

#include "core/infer/domains/shared_params.h"

namespace quorlith {

const std::array<OperationSignature, TalkDomain::kOperationCount>& TalkDomain::signatures() {
  using namespace params;
  static const std::array<OperationSignature, kOperationCount> table{
      predict_duration(),
      predict_intonation(),
      OperationSignature{decoder_inputs(), {f32("wave", 1)}},
  };
  return table;
}

}  // namespace quorlith
