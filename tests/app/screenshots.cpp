// Saves a picture (QWidget::grab) of every data-aware control, bound to a catalogue in memory,
// as PNG files into the folder given as the only argument: the title grid, the Master View grid,
// the edits, memo, combo box, check box, radio group and navigator. Exit code 0 when every
// picture was written.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include "app/app_fixture.h"
#include "app/widgets/data_check_box.h"
#include "app/widgets/data_combo_box.h"
#include "app/widgets/data_edit.h"
#include "app/widgets/data_grid.h"
#include "app/widgets/data_memo.h"
#include "app/widgets/data_navigator.h"
#include "app/widgets/data_radio_group.h"

namespace {

bool save(QWidget& widget, const QDir& folder, const QString& name, QSize size) {
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
    const QString path = folder.filePath(name + ".png");
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    auto dataSet = rk::app::test::makeCatalogue(200);
    rk::data::DataSource source(dataSet.get());
    dataSet->open();
    const std::vector<int> widths = rk::app::test::masterViewWidths();
    for (int i = 0; i < dataSet->fieldCount(); ++i) {
        if (widths[static_cast<std::size_t>(i)] > 0) {
            dataSet->fields().at(i).setDisplayWidth(widths[static_cast<std::size_t>(i)]);
        }
    }
    bool ok = true;
    {
        rk::app::DataGrid titles;
        titles.setColumns({"Title"});
        titles.setDataSource(&source);
        ok = save(titles, folder, "title_grid", {220, 300}) && ok;
        rk::app::DataGrid master;
        master.setBoldTitles(true);
        master.setColumnsResizable(true);
        master.setDataSource(&source);
        dataSet->setRecNo(3);
        ok = save(master, folder, "master_grid", {700, 400}) && ok;
        rk::app::DataEdit edit;
        edit.setDataSource(&source);
        edit.setFieldName("Title");
        ok = save(edit, folder, "edit", {300, 26}) && ok;
        rk::app::DataMemo memo;
        memo.setDataSource(&source);
        memo.setFieldName("Summary");
        ok = save(memo, folder, "memo", {300, 120}) && ok;
        rk::app::DataComboBox combo;
        combo.setItems({"Action", "Comedy", "Drama"});
        combo.setDataSource(&source);
        combo.setFieldName("Category");
        ok = save(combo, folder, "combo_box", {200, 26}) && ok;
        rk::app::DataCheckBox check;
        check.setText("Close Captioned");
        check.setDataSource(&source);
        check.setFieldName("Close_cap");
        ok = save(check, folder, "check_box", {200, 26}) && ok;
        rk::app::DataRadioGroup radio;
        radio.setTitle("Content Type");
        radio.setItems({"Movie", "Televsion", "Video Clip", "Home Movie"});
        radio.setDataSource(&source);
        radio.setFieldName("Content");
        ok = save(radio, folder, "radio_group", {200, 150}) && ok;
        rk::app::DataNavigator navigator;
        navigator.setDataSource(&source);
        ok = save(navigator, folder, "navigator", {200, 30}) && ok;
    }
    dataSet->close();
    return ok ? 0 : 1;
}
