/*
 * Shows one tip at a time from a shuffled order of indices into the tip list, with m_position
 * marking the one shown. shuffle() draws a new permutation and shows its first entry, and
 * nextTip() steps through it, wrapping round. Each showTip() writes the index it shows to the
 * settings. The next shuffle() reads that index back so that a new round does not open on it.
 */
#include "app/tips_dialog.h"

#include <algorithm>
#include <numeric>

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_messages.h"
#include "app/app_settings.h"

namespace rk::app {

TipsDialog::TipsDialog(AppSettings& settings, const QString& supportAddress, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_tips(text::tips(supportAddress)), m_random(std::random_device{}()) {
    setObjectName(QStringLiteral("TipsDlg"));
    setWindowTitle(text::kTipsCaption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(QSize(420, 230));

    auto* heading = new QLabel(QStringLiteral("Did you know..."), this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 4);
    heading->setFont(bold);
    m_tip = new QLabel(this);
    m_tip->setObjectName(QStringLiteral("labTip"));
    m_tip->setWordWrap(true);
    m_tip->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_tip->setFrameShape(QFrame::StyledPanel);
    m_tip->setMargin(10);
    m_tip->setAutoFillBackground(true);
    QPalette palette = m_tip->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 225));
    palette.setColor(QPalette::WindowText, Qt::black);
    m_tip->setPalette(palette);

    m_check = new QCheckBox(QStringLiteral("Show Tips at Startup"), this);
    m_check->setObjectName(QStringLiteral("cbShowAtStartup"));
    connect(m_check, &QCheckBox::toggled, this, &TipsDialog::showAtStartupChanged);
    auto* next = new QPushButton(QStringLiteral("Next Tip"), this);
    next->setObjectName(QStringLiteral("butNextTip"));
    connect(next, &QPushButton::clicked, this, &TipsDialog::nextTip);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("butClose"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_check);
    buttons->addStretch();
    buttons->addWidget(next);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_tip, 1);
    layout->addLayout(buttons);

    // The order starts as 0, 1, ..., n-1 and shuffle() permutes it. The first tip is shown here
    // directly and is not stored as the last tip.
    m_order.resize(static_cast<std::size_t>(m_tips.size()));
    std::iota(m_order.begin(), m_order.end(), 0);
    m_tip->setText(m_tips.front());
}

bool TipsDialog::showAtStartup() const {
    return m_check->isChecked();
}

void TipsDialog::setShowAtStartup(bool show) {
    m_check->setChecked(show);
}

void TipsDialog::shuffle() {
    std::shuffle(m_order.begin(), m_order.end(), m_random);
    const int last = m_settings.lastTip();
    // The order is a permutation, so the back can never equal the front and one swap is enough.
    // With last tip 3 and an order 3, ..., 5, the round opens on 5 and 3 moves to the end. With a
    // single tip there is nothing to swap.
    if (m_order.size() > 1 && m_order.front() == last) {
        std::swap(m_order.front(), m_order.back());
    }
    m_position = 0;
    showTip();
}

void TipsDialog::nextTip() {
    // With 9 tips, position 8 wraps back to 0.
    m_position = (m_position + 1) % m_order.size();
    showTip();
}

QString TipsDialog::currentTip() const {
    return m_tip->text();
}

void TipsDialog::showTip() {
    const int tip = m_order[m_position];
    m_tip->setText(m_tips[tip]);
    // Every shown index is recorded, so the last one seen before closing is the one the next
    // shuffle() avoids.
    m_settings.setLastTip(tip);
}

}  // namespace rk::app
