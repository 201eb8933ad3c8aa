/*
 * Makes a TaskId only from text that Is_Valid_Task_Id accepts, never null.
 */
#include "store/task_id.h"

#include "store/task_store.h"

std::optional<TaskId> TaskId::From_Text(const char* text) {
  if (!Is_Valid_Task_Id(text)) return std::nullopt;
  return TaskId(text);
}
