// A task id that has been checked: its text is in task-id form
// (Is_Valid_Task_Id), so it names one file in each task folder and nothing
// else.  Requests turn their task_id parameter into one at the boundary;
// what takes a TaskId needs no check of its own.
#ifndef SFY_STORE_TASK_ID_H_
#define SFY_STORE_TASK_ID_H_

#include <optional>
#include <string>

class TaskId {
 public:
  // The id of the text, or nothing for a null text or one not in task-id form.
  [[nodiscard]] static std::optional<TaskId> From_Text(const char* text);

  const char* c_str() const { return text_.c_str(); }
  const std::string& str() const { return text_; }

 private:
  explicit TaskId(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

#endif  // SFY_STORE_TASK_ID_H_
