// Intrusive circular lists through a record's own next and prev fields: the head is the first
// record, null for an empty ring. The pools of fixed records (mesh cache, character instances)
// keep their used and free records this way.
#pragma once

template <typename T>
void ring_append(T** head, T* item)
{
    if (*head == nullptr) {
        item->next = item->prev = item;
        *head = item;
        return;
    }
    T* tail = (*head)->prev;
    item->prev = tail;
    item->next = *head;
    tail->next = item;
    (*head)->prev = item;
}

template <typename T>
void ring_remove(T** head, T* item)
{
    if (item->next == item) {
        *head = nullptr;
    } else {
        item->prev->next = item->next;
        item->next->prev = item->prev;
        if (*head == item)
            *head = item->next;
    }
    item->next = item->prev = nullptr;
}
