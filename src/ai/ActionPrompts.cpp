/*
 * Returns fixed request texts that each ask the model for a plan. They take no parameters: the
 * "current folder" and "selected files" they speak of are named by the context block that
 * Agent::send() adds to the message.
 */
#include "ai/ActionPrompts.h"

namespace ActionPrompts {

QString organizeFolder()
{
    // The limits on subfolders, the Trash and apps exist only as wording here, so rewording the
    // text can drop them.
    return QStringLiteral(
        "Organize the current folder. Look at what's in it (read a few files if names are unclear), then propose a "
        "tidy structure: group files into a small number of sensibly named subfolders (by type, project, or date, "
        "whichever fits best). Don't touch existing subfolders' contents, don't trash anything, and leave apps "
        "alone. Propose it as one plan.");
}

QString renameSelection()
{
    // A dated invoice would become something like "2024-03-05 Phone bill.pdf"; without an obvious
    // date only the description and extension remain.
    return QStringLiteral(
        "Rename the selected files with clear, descriptive names based on their contents. Read each file first. "
        "Keep the original extension. Use the pattern 'YYYY-MM-DD Short description' when the file has an obvious "
        "date (invoice, receipt, statement, photo), otherwise just a short Title Case description. Propose all "
        "renames as one plan.");
}

QString suggestTags()
{
    return QStringLiteral(
        "Suggest tags for the selected files based on their contents (1\u20133 short tags each, reuse the same tag "
        "names across files where it makes sense, colors like Red/Green are fine for priority). Propose them as "
        "add_tags operations in one plan.");
}

QString cleanUpFolder()
{
    // The quoted endings are matched by the model, not by code, for example "Report 2.pdf" beside
    // "Report.pdf".
    return QStringLiteral(
        "Help me clean up this folder: find installers (.dmg, .pkg, .deb, .rpm, .AppImage), duplicates (names "
        "ending in ' 2', ' (1)', 'copy'), old zip files whose extracted folder exists next to them, and empty "
        "folders. Propose moving them to the Trash as one plan, and explain why for each group.");
}

QString sortIntoFolders()
{
    return QStringLiteral("Sort the selected items into sensible subfolders of the current folder. Propose a plan.");
}

} // namespace ActionPrompts
