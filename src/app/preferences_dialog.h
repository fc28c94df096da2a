// PreferencesDialog: the preferences dialog: the category list, the captions of the four custom fields, the tips flag
// and the fonts. A fixed dialog frame, always on top, 450x316, centred.
//
// The window exists once for the whole run (made at start-up in its place of the creation order)
// and is shown and hidden, never made again. Its contents come with the command that uses it.
#pragma once

#include <QDialog>

namespace rk::app {

class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 450;
    static constexpr int kClientHeight = 316;

    explicit PreferencesDialog(QWidget* parent = nullptr);
};

}  // namespace rk::app
