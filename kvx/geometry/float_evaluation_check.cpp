// The planes and relations of a model are defined by IEEE single and double
// precision arithmetic. A build that evaluates in wider precision (x87 on
// 32-bit x86) computes different relations for models at the edge of
// precision and would sequence models that must fail, so it is refused here.
#include <cfloat>

static_assert(FLT_EVAL_METHOD == 0,
              "kvxcore needs float and double arithmetic evaluated in their own precision "
              "(FLT_EVAL_METHOD 0); on 32-bit x86 build with -msse2 -mfpmath=sse");
