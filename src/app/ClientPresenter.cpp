#include "app/ClientPresenter.h"

#include "app/LanguageTable.h"
#include "core/RunTimeDisplay.h"

#include <utility>

void ClientPresenter::setView(ClientView& view) {
    view_ = &view;
    refreshedLanguage_.reset();
    shownLastBoot_.clear();
    shownRunTime_.clear();
    drawnTimeLabels_ = false;
}

void ClientPresenter::tellUser(const QString& message, event::Severity severity) {
    logBox_.appendLine(message, severity);
    logBox_.moveCaretToEnd();
}

void ClientPresenter::showMessage(const QString& title, const QString& text) {
    view_->showMessage(title, text);
}

void ClientPresenter::showStatus(const QString& text, bool alarm) {
    view_->setStatusText(text);
    view_->setStatusAlarm(alarm);
}

void ClientPresenter::showStartUpTexts(bool autoRuns) {
    autoRuns_ = autoRuns;
    applyLanguageTable(true);
}

void ClientPresenter::refresh() {
    // A fresh view holds its designer's texts: the first refresh draws, seen or not, as the
    // window may stay unseen or unrefreshed (no board, no ticks) for long.
    if (view_->showsTimeLabels() || !drawnTimeLabels_) {
        drawnTimeLabels_ = true;
        // Each caption set costs the window a re-layout and a repaint, every second.
        if (state_.LastBootText != shownLastBoot_) {
            shownLastBoot_ = state_.LastBootText;
            view_->setLastBootText(shownLastBoot_);
        }
        QString runTime = RunTimeDisplay::RunningTimeText(state_.Language, state_.RunSeconds,
                                                          state_.TimedRestartDays);
        if (runTime != shownRunTime_) {
            shownRunTime_ = std::move(runTime);
            view_->setTotalRunTimeText(shownRunTime_);
        }
    }
    applyLanguageTable(false);
}

void ClientPresenter::applyLanguageTable(bool startUpOnlyRows) {
    // The refresh's rows change only with the language.
    if (!startUpOnlyRows) {
        if (refreshedLanguage_ == state_.Language)
            return;
        refreshedLanguage_ = state_.Language;
    }
    for (const LanguageRow& row : LanguageTable::Rows()) {
        if (LanguageTable::SetByStartUpOnly(row) == startUpOnlyRows)
            view_->setLanguageText(row, LanguageTable::Text(row, state_.Language, autoRuns_));
    }
}
