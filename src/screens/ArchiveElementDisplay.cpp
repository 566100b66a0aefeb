/*
 * Passes a click on to the codex in use, if any.
 */
#include "screens/ArchiveElementDisplay.h"

#include "screens/ArchiveManager.h"

void ArchiveElementDisplay::OnClick() {
    if (ArchiveManager* codex = ArchiveManager::instance()) codex->OpenRecipe(entry, index);
}
