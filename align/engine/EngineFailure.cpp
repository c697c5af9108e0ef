#include "align/engine/EngineFailure.h"

namespace orvantide::align::engine
{
thread_local const std::function<void()>* current_checkpoint = nullptr;
}
