/*
 * Builds the two longer text lists the program shows, the tips of the day and the About box
 * credits, as a new list on every call so callers may change their copy freely.
 */
#include "app/app_messages.h"

namespace rk::app::text {

// The nine tips keep the order written here. The arg call fills the %1 in the seventh tip only,
// since no other tip holds a placeholder.
QStringList tips(const QString& supportAddress) {
    return {
        QStringLiteral("You can add a new Category by Right-clicking the Categories list box."),
        QStringLiteral("You can use the built-in Internet Search feature to locate anything you want to know about "
                       "a movie, actor, TV show, etc.."),
        QStringLiteral("Use the Master View option for a large overview of your entire database."),
        QStringLiteral("Marking and Unmarking entries comes in handy for viewing or printing only what you've marked."),
        QStringLiteral("Reelkeep is the fastest Personal Video Database available!"),
        QStringLiteral("Have a question? Press the F1 key on your keyboard to call up the Help file or visit the "
                       "Reelkeep website for FAQ's."),
        QStringLiteral("Have an idea for a new feature? Send your suggestions to %1 and help shape the next "
                       "Reelkeep.")
            .arg(supportAddress),
        QStringLiteral("Reelkeep has a self-repairing database engine!"),
        QStringLiteral("Removing a Category will not remove the entries that are in that Category. However, you will "
                       "need to view them under the View All tab."),
    };
}

// Each empty QString is a blank line between credit groups. CreditsPanel draws its first and last
// lines in bold, so the product line must stay first and the thank-you line last.
QStringList credits() {
    return {
        QStringLiteral("Reelkeep (v1.0)"),
        QStringLiteral("Personal Video Catalogue"),
        QString(),
        QStringLiteral("Catalogue windows"),
        QStringLiteral("The Reelkeep team"),
        QString(),
        QStringLiteral("Embedded SQL database engine"),
        QStringLiteral("The Reelkeep team"),
        QString(),
        QStringLiteral("Help pages and tips"),
        QStringLiteral("The Reelkeep team"),
        QString(),
        QStringLiteral("Testing"),
        QStringLiteral("Everyone who sent a report"),
        QString(),
        QStringLiteral("Thank you for using Reelkeep!"),
    };
}

}  // namespace rk::app::text
