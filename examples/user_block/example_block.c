/* An example user block: the sum of its inputs times a gain, and the peak of that sum.

   Model statement (see peak.kim beside this file):
       s USR a, b par: 1 1 2 example_block 0.5;
   I_storage 1 counts the runs that have ended, F_storage 1 keeps the peak, and the block has
   two outputs: 1 the gain (its own parameter, 1 when missing) times the sum of the inputs, and
   2 the largest value of output 1 since the fresh run began. "d DEMUX s par: 2;" reads the
   peak. */
#include <kiv/user_block.h>

static float gain_of(const kiv_user_call* call) {
    return call->parameter_count > 0 ? call->parameters[0] : 1.0f;
}

KIV_USER_BLOCK_EXPORT void kiv_user_block(kiv_user_call* call) {
    float* peak = call->real_storage_count > 0 ? &call->real_storage[0] : 0;
    switch (call->call_code) {
    case KIV_USER_INIT:
        if (peak) *peak = -3.0e38f;
        break;
    case KIV_USER_EVALUATE: {
        float sum = 0.0f;
        for (int k = 0; k < call->input_count; ++k) sum += call->values[k];
        sum *= gain_of(call);
        if (peak && sum > *peak) *peak = sum;
        if (call->output_count > 0) call->values[0] = sum;
        if (call->output_count > 1) call->values[1] = peak ? *peak : sum;
        break;
    }
    case KIV_USER_END_RUN:
        if (call->int_storage_count > 0) ++call->int_storage[0];
        break;
    default: /* KIV_USER_CONTINUE: the peak goes on from where the last run left it */
        break;
    }
}
