/*
 * Keeps the installed seam in one static slot, which current fills with the Qt seam when empty.
 * setCurrent destroys the previous seam, so references to it must not be kept.
 */
#include "TWInteraction.h"

#include "TWQtInteraction.h"

namespace {

std::unique_ptr<TWInteraction>& installedSeam()
{
    static std::unique_ptr<TWInteraction> sSeam;
    return sSeam;
}

}  // namespace

TWInteraction& TWInteraction::current()
{
    std::unique_ptr<TWInteraction>& seam = installedSeam();
    if (!seam) seam = std::make_unique<TWQtInteraction>();
    return *seam;
}

TWInteraction* TWInteraction::setCurrent(std::unique_ptr<TWInteraction> interaction)
{
    installedSeam() = std::move(interaction);
    return installedSeam().get();
}
