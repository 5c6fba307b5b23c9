// The Text_model compiler on any text: statements, expressions, "#define" superblocks and their
// instances, and "#include" of a file that exists beside the model.
#include "fuzz_support.h"
#include "model/compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kiv;
    static const std::string folder = [] {
        fuzz::write_scratch("parts.inc",
                            "k 2;\n#define lag(in: u par: t) { z INF u par: 0 1 t; }\n");
        return fuzz::scratch_folder();
    }();
    TestHost host;
    Workspace ws(host);
    StringTextModel source{std::string(fuzz::as_text(data, size))};
    static_cast<void>(compile_model(ws, source, folder));
    return 0;
}
