// The presort documentation of a presorted run.
#include "labels/labrp.h"

namespace labrp {

void PrintPresortDocumentation() {}

}  // namespace labrp
