# irq_to_desc is not exported to modules: the irq simulator built as one
# hands its interrupts to the kernel by number.
s/handle_simple_irq(irq_to_desc(irqnum));/generic_handle_irq(irqnum);/
