#include "ui/Prompts.h"

#include "ui/StandardPrompts.h"

namespace kestrix {

namespace {

Prompts* installed = nullptr;

}  // namespace

Prompts& Prompts::Current() {
    static StandardPrompts standard;
    return installed ? *installed : standard;
}

void Prompts::Install(Prompts* prompts) {
    installed = prompts;
}

}  // namespace kestrix
