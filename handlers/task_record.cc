/*
 * Flattens groups of record fields into one list of key and value pairs, taking each value from
 * the checked request or from the field's own constant.
 */
#include "handlers/task_record.h"

std::vector<T_SFY_TASK_SETTING> Build_Task_Settings(
    std::initializer_list<std::span<const RecordField>> parts, const ParamValues& values) {
  std::vector<T_SFY_TASK_SETTING> settings;
  for (std::span<const RecordField> fields : parts) {
    for (const RecordField& field : fields) {
      const char* value = nullptr;
      switch (field.source) {
        case FieldSource::kValue: value = values.Text(field.key); break;
        case FieldSource::kDerived: value = values.Derived(field.key); break;
        case FieldSource::kConstant: value = field.constant; break;
      }
      settings.push_back({field.key, value});
    }
  }
  // The null key marks the end for readers given only a pointer.
  settings.push_back({nullptr, nullptr});
  return settings;
}
