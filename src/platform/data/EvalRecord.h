#pragma once

namespace vorlina::data {

// Fields read a chosen record instead of the current one while this lives.
class EvalRecord {
public:
    EvalRecord(int &slot, int physical) : m_slot(slot), m_saved(slot) { m_slot = physical; }
    ~EvalRecord() { m_slot = m_saved; }
    EvalRecord(const EvalRecord &) = delete;
    EvalRecord &operator=(const EvalRecord &) = delete;

private:
    int &m_slot;
    int m_saved;
};

} // namespace vorlina::data
