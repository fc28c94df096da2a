// The texts the catalogue program shows and the names it gives its files and settings. Texts in
// the program's windows stay byte for byte as they are written here; tests compare with them.
#pragma once

#include <QString>
#include <QStringList>

namespace rk::app::text {

inline const QString kProgramTitle = QStringLiteral("Reelkeep");
inline const QString kCatalogueFileName = QStringLiteral("videos.rkdb");
inline const QString kDatabaseName = QStringLiteral("videos");
inline const QString kSessionName = QStringLiteral("Default");

// Start-up.
inline const QString kAlreadyRunning = QStringLiteral("Reelkeep is already running.");
inline const QString kUsage = QStringLiteral(
    "usage: reelkeep [--database FILE] [--quit-when-ready]\n"
    "  --database FILE     open FILE instead of the catalogue in the program's folder\n"
    "  --quit-when-ready   quit as soon as the main window is shown and the entries counted\n");

// Status bar.
inline const QString kEntryStatus = QStringLiteral("Entry status...");
inline const QString kReady = QStringLiteral("Ready...");
inline const QString kTotalEntries = QStringLiteral("Total Entries: ");
inline const QString kEntriesInCategory = QStringLiteral("Entries in Category: ");
inline const QString kMarkedEntries = QStringLiteral("Marked Entries: ");
// Panel 1 after the all-entries and marked views (with a trailing blank; the category view and
// the start write kReady).
inline const QString kReadyOther = QStringLiteral("Ready... ");

// Title banners.
inline const QString kNowPlaying = QStringLiteral("Now Playing...   ");
inline const QString kNoVideoSelected = QStringLiteral("No Video Selected...     ");

// Categories.
inline const QString kAddNewCategoryCaption = QStringLiteral("Add New Category");
inline const QString kAddNewCategoryPrompt = QStringLiteral("Enter the new Category name");
inline const QString kAddCategoryCaption = QStringLiteral("Add a New Category");
inline const QString kAddCategoryPrompt = QStringLiteral("Enter the New Category Name");
inline const QString kCategoryCancelled = QStringLiteral("New Category creation cancelled...");
// The bytes the Category column holds.
inline constexpr int kCategoryMaxBytes = 30;
inline const QString kCategoryTooLong =
    QStringLiteral("The Category name '%1' is too long: an entry's Category holds at most 30 bytes.");
inline const QString kNoCategorySelected =
    QStringLiteral("No Category currently selected. Select the one you wish to remove and try again.");
inline const QString kDeleteCategory =
    QStringLiteral("Delete the %1 Category? This will not remove any entries, only the category itself.");
inline const QString kCategoryRemoved = QStringLiteral("%1 has been removed.");

// Closing with an edit that cannot be saved: the reason, then the choice.
inline const QString kCannotSaveOnClose = QStringLiteral(
    "The current entry cannot be saved:\n\n%1\n\nDiscard the changes and close Reelkeep, or go back "
    "to the entry?");
inline const QString kDiscardChanges = QStringLiteral("Discard Changes");
inline const QString kGoBack = QStringLiteral("Go Back");

// Help.
inline const QString kHelpPageMissing = QStringLiteral("The help page '%1' cannot be found.");
inline const QString kCannotOpenAddress = QStringLiteral("The address '%1' cannot be opened.");

// The tips of the day, in the order they are listed; the seventh names the support address (%1).
inline const QString kTipsCaption = QStringLiteral("RKP100 Tips");
QStringList tips(const QString& supportAddress);

// The About box.
inline const QString kAboutCaption = QStringLiteral("About Reelkeep v1.0");
QStringList credits();

// The repair progress.
inline const QString kRepairingDatabase = QStringLiteral("Repairing Database...");

}  // namespace rk::app::text
