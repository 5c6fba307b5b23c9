/* The contract between KIV and a user-block library.

   A USR block names a shared library by its name parameter ("name USR input1,... inputn par:
   I_storage F_storage outputs name ...;"). When that name has no extension the platform's suffix
   is added (".so", ".dylib" or ".dll"). The library is looked for in the model's folder, then in
   each folder of the KIV_USER_PATH environment variable (separated by ':', or ';' on Windows).
   Names are lower case, as the compiler reads them.

   The library exports one function, kiv_user_block, which KIV calls with one call record:

   - KIV_USER_INIT when a fresh run starts, KIV_USER_CONTINUE when a continued run starts: set
     up the storage; the values array holds zeros.
   - KIV_USER_EVALUATE at every evaluation of the block: values[0 .. input_count - 1] hold the
     inputs (the cells after them hold zeros); on return values[0 .. output_count - 1] must hold
     the outputs. Output k (from 1) is what a DEMUX block with output_nr k reads; output 1 is
     also the output of the USR block itself.
   - KIV_USER_END_RUN at the end of every run.

   The storage arrays belong to the block and keep their contents between calls and over a
   Continue; a fresh run starts them at zero. The pointers in the record are valid during the
   call only. */
#ifndef KIV_USER_BLOCK_H
#define KIV_USER_BLOCK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KIV_USER_INIT 1
#define KIV_USER_EVALUATE 2
#define KIV_USER_END_RUN 3
#define KIV_USER_CONTINUE 4

/* The name under which KIV looks the entry point up. */
#define KIV_USER_BLOCK_ENTRY "kiv_user_block"

/* The fields in this order with natural alignment; 52 bytes where pointers have 32 bits. */
typedef struct kiv_user_call {
    float time;                 /* current simulation time */
    const char* block_name;     /* the USR block's name */
    int16_t call_code;          /* KIV_USER_INIT .. KIV_USER_CONTINUE */
    int32_t reserved;           /* 0 */
    int16_t input_count;        /* number of inputs of the block */
    float* parameters;          /* the user's own parameters (after the first four) */
    int16_t parameter_count;    /* number of those parameters */
    int16_t* int_storage;       /* I_storage cells */
    int16_t int_storage_count;  /* trunc(I_storage) */
    float* real_storage;        /* F_storage cells (the outputs are kept before them) */
    int16_t real_storage_count; /* trunc(F_storage) */
    float* values;              /* inputs in, outputs out */
    int16_t output_count;       /* trunc(outputs) */
    int16_t spare;              /* 0 */
} kiv_user_call;

typedef void (*kiv_user_block_function)(kiv_user_call* call);

#if defined(_WIN32)
#define KIV_USER_BLOCK_EXPORT __declspec(dllexport)
#else
#define KIV_USER_BLOCK_EXPORT __attribute__((visibility("default")))
#endif

/* The entry point a user-block library defines. */
KIV_USER_BLOCK_EXPORT void kiv_user_block(kiv_user_call* call);

#ifdef __cplusplus
}
#endif

#endif
