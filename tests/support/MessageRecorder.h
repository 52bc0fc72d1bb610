// Records every message box the code under test asks for and answers it,
// so no test waits on a modal window.
#pragma once

#include "Dialogs.h"

#include <deque>
#include <vector>

class MessageRecorder {
public:
    // Answers the requests in turn with these; when they run out, with mrOk.
    explicit MessageRecorder(std::deque<int> answers = {})
        : answers_(std::move(answers)), guard_([this](const TMessageRequest& r) {
              shown.push_back(r);
              if (answers_.empty())
                  return static_cast<int>(mrOk);
              const int a = answers_.front();
              answers_.pop_front();
              return a;
          }) {}

    std::vector<TMessageRequest> shown;

private:
    std::deque<int> answers_;
    TMessageHookGuard guard_;
};
