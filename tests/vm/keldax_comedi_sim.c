// SPDX-License-Identifier: GPL-2.0
/*
 * A simulated comedi card for the VM checks: subdevice 0 is 24 DIO
 * channels whose inputs are set from outside through debugfs, subdevice 1
 * an input-only interrupt subdevice whose async command gives a scan (one
 * sample, 0) per change of the inputs. It attaches itself at load, to a
 * platform device of its own, so comedi needs no legacy minors.
 *
 * /sys/kernel/debug/keldax_comedi_sim/
 *   inputs    the levels outside drives the 24 channels to (hex, rw)
 *   outputs   "MASK STATE": the channels that drive, and what (hex, ro)
 *   attached  1 attached, 0 detached, as unplugging would (rw)
 */
#include <linux/comedi/comedidev.h>
#include <linux/debugfs.h>
#include <linux/module.h>
#include <linux/platform_device.h>
#include <linux/spinlock.h>
#include <linux/uaccess.h>

#define CHANNELS 24
#define CHANNEL_MASK ((1u << CHANNELS) - 1)

// Guards sim_dev, sim_running and sim_inputs, so that a change of the inputs is compared, reported
// and stored as one step against commands starting, stopping or the card going.
static DEFINE_SPINLOCK(sim_lock);
// Makes the test of sim_attached and the attach or detach that follows one step between writers.
// It is a mutex of its own because attaching can sleep and runs sim_auto_attach, which takes
// sim_lock itself.
static DEFINE_MUTEX(attach_lock);
static struct comedi_device *sim_dev;	/* attached device, under sim_lock */
// Kept within CHANNEL_MASK. It outlives a detach, so a card attached again sees the levels last
// set.
static unsigned int sim_inputs;
static bool sim_running;
static bool sim_attached;
static struct platform_device *sim_pdev;
static struct dentry *sim_dir;
static struct comedi_driver sim_driver;

// A driving channel reads back its own state, the others the outside level: io_bits 0000ff, state
// 000012 and inputs abcdef give abcd12. The caller holds sim_lock.
static unsigned int sim_levels(struct comedi_subdevice *s)
{
	return ((s->state & s->io_bits) | (sim_inputs & ~s->io_bits)) & CHANNEL_MASK;
}

static int sim_dio_bits(struct comedi_device *dev, struct comedi_subdevice *s,
			struct comedi_insn *insn, unsigned int *data)
{
	unsigned long flags;

	spin_lock_irqsave(&sim_lock, flags);
	// Takes data[0] as the mask and data[1] as the new bits, so it must run before data[1] is
	// overwritten with the levels read back.
	comedi_dio_update_state(s, data);
	data[1] = sim_levels(s);
	spin_unlock_irqrestore(&sim_lock, flags);
	return insn->n;
}

static int sim_dio_config(struct comedi_device *dev, struct comedi_subdevice *s,
			  struct comedi_insn *insn, unsigned int *data)
{
	// The mask 0 changes the direction of the addressed channel alone. A query returns a count and
	// a failure a negative error, both passed on; 0 means the direction was set.
	int ret = comedi_dio_insn_config(dev, s, insn, data, 0);

	return ret ? ret : insn->n;
}

static int sim_irq_bits(struct comedi_device *dev, struct comedi_subdevice *s,
			struct comedi_insn *insn, unsigned int *data)
{
	data[1] = 0;
	return insn->n;
}

// Returns 1 if a trigger source is unsupported and 3 if an argument had to be corrected in place.
// There is no step 2, since each source has a single choice.
static int sim_cmdtest(struct comedi_device *dev, struct comedi_subdevice *s,
		       struct comedi_cmd *cmd)
{
	int err = 0;

	err |= comedi_check_trigger_src(&cmd->start_src, TRIG_NOW);
	err |= comedi_check_trigger_src(&cmd->scan_begin_src, TRIG_EXT);
	err |= comedi_check_trigger_src(&cmd->convert_src, TRIG_FOLLOW);
	err |= comedi_check_trigger_src(&cmd->scan_end_src, TRIG_COUNT);
	err |= comedi_check_trigger_src(&cmd->stop_src, TRIG_NONE);
	if (err)
		return 1;
	err |= comedi_check_trigger_arg_is(&cmd->start_arg, 0);
	err |= comedi_check_trigger_arg_is(&cmd->scan_begin_arg, 0);
	err |= comedi_check_trigger_arg_is(&cmd->convert_arg, 0);
	err |= comedi_check_trigger_arg_is(&cmd->scan_end_arg, cmd->chanlist_len);
	err |= comedi_check_trigger_arg_is(&cmd->stop_arg, 0);
	return err ? 3 : 0;
}

// Starting only raises the flag; the samples come later, from sim_set_inputs. Changes made before
// this give no scan.
static int sim_cmd(struct comedi_device *dev, struct comedi_subdevice *s)
{
	unsigned long flags;

	spin_lock_irqsave(&sim_lock, flags);
	sim_running = true;
	spin_unlock_irqrestore(&sim_lock, flags);
	return 0;
}

static int sim_cancel(struct comedi_device *dev, struct comedi_subdevice *s)
{
	unsigned long flags;

	spin_lock_irqsave(&sim_lock, flags);
	sim_running = false;
	spin_unlock_irqrestore(&sim_lock, flags);
	return 0;
}

static int sim_auto_attach(struct comedi_device *dev, unsigned long context)
{
	struct comedi_subdevice *s;
	unsigned long flags;
	int ret;

	dev->board_name = "keldax-comedi-sim";
	ret = comedi_alloc_subdevices(dev, 2);
	if (ret)
		return ret;

	s = &dev->subdevices[0];
	s->type = COMEDI_SUBD_DIO;
	s->subdev_flags = SDF_READABLE | SDF_WRITABLE;
	s->n_chan = CHANNELS;
	s->maxdata = 1;
	s->range_table = &range_digital;
	s->insn_bits = sim_dio_bits;
	s->insn_config = sim_dio_config;

	s = &dev->subdevices[1];
	// Async reads go to this subdevice, and sim_set_inputs finds its buffer through the same
	// pointer.
	dev->read_subdev = s;
	s->type = COMEDI_SUBD_DI;
	s->subdev_flags = SDF_READABLE | SDF_CMD_READ;
	s->n_chan = 1;
	s->maxdata = 1;
	s->range_table = &range_digital;
	s->insn_bits = sim_irq_bits;
	s->len_chanlist = 1;
	s->do_cmdtest = sim_cmdtest;
	s->do_cmd = sim_cmd;
	s->cancel = sim_cancel;

	// Published last: once sim_dev is set, the debugfs handlers reach into the subdevices filled
	// in above.
	spin_lock_irqsave(&sim_lock, flags);
	sim_dev = dev;
	sim_running = false;
	spin_unlock_irqrestore(&sim_lock, flags);
	return 0;
}

static void sim_detach(struct comedi_device *dev)
{
	unsigned long flags;

	// From here on new inputs are still stored but give no scan, and "outputs" reads as zeros.
	spin_lock_irqsave(&sim_lock, flags);
	sim_dev = NULL;
	sim_running = false;
	spin_unlock_irqrestore(&sim_lock, flags);
}

static struct comedi_driver sim_driver = {
	.driver_name = "keldax_comedi_sim",
	.module = THIS_MODULE,
	.auto_attach = sim_auto_attach,
	.detach = sim_detach,
};

/* Sets the inputs; a change is a scan while a command runs. */
static void sim_set_inputs(unsigned int inputs)
{
	struct comedi_device *dev;
	struct comedi_subdevice *s = NULL;
	unsigned short sample = 0;
	unsigned long flags;

	spin_lock_irqsave(&sim_lock, flags);
	dev = sim_dev;
	// Compares with the old sim_inputs, so it must precede the store below. Only channels not
	// driven by the card count: going from 000000 to 000101 with io_bits 000001 leaves 000100, one
	// scan however many channels changed; going to 000001 gives none.
	if (dev && sim_running && ((inputs ^ sim_inputs) & CHANNEL_MASK & ~dev->subdevices[0].io_bits)) {
		s = dev->read_subdev;
		comedi_buf_write_samples(s, &sample, 1);
	}
	sim_inputs = inputs & CHANNEL_MASK;
	spin_unlock_irqrestore(&sim_lock, flags);
	// Called after the unlock because an overflow event makes comedi call sim_cancel, which takes
	// sim_lock and would deadlock.
	if (s)
		comedi_handle_events(dev, s);
}

static ssize_t inputs_write(struct file *file, const char __user *buf, size_t count, loff_t *ppos)
{
	unsigned int inputs;
	// Parsed as hex with or without 0x. Bits above the 24 channels are dropped later, not refused.
	int ret = kstrtouint_from_user(buf, count, 16, &inputs);

	if (ret)
		return ret;
	sim_set_inputs(inputs);
	return count;
}

static ssize_t inputs_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	char text[16];
	int len = scnprintf(text, sizeof(text), "%06x\n", READ_ONCE(sim_inputs));

	return simple_read_from_buffer(buf, count, ppos, text, len);
}

static ssize_t outputs_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	unsigned int mask = 0, state = 0;
	unsigned long flags;
	char text[32];
	int len;

	spin_lock_irqsave(&sim_lock, flags);
	if (sim_dev) {
		mask = sim_dev->subdevices[0].io_bits & CHANNEL_MASK;
		// Leaves out values held for channels that are still inputs: io_bits 00000f with state
		// 0000f5 reads "00000f 000005".
		state = sim_dev->subdevices[0].state & mask;
	}
	spin_unlock_irqrestore(&sim_lock, flags);
	len = scnprintf(text, sizeof(text), "%06x %06x\n", mask, state);
	return simple_read_from_buffer(buf, count, ppos, text, len);
}

static int sim_attach(void)
{
	int ret = comedi_auto_config(&sim_pdev->dev, &sim_driver, 0);

	// Stays false after a failure, so a later write of 1 tries again and sim_exit has nothing to
	// undo.
	sim_attached = ret == 0;
	return ret;
}

static ssize_t attached_write(struct file *file, const char __user *buf, size_t count, loff_t *ppos)
{
	bool attach;
	int ret = kstrtobool_from_user(buf, count, &attach);

	if (ret)
		return ret;
	mutex_lock(&attach_lock);
	// Writing the state the card is already in does nothing and succeeds.
	if (attach && !sim_attached)
		ret = sim_attach();
	else if (!attach && sim_attached) {
		// Runs sim_detach; the platform device stays registered for the next attach.
		comedi_auto_unconfig(&sim_pdev->dev);
		sim_attached = false;
	}
	mutex_unlock(&attach_lock);
	return ret ? ret : count;
}

static ssize_t attached_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	char text[4];
	int len = scnprintf(text, sizeof(text), "%d\n", READ_ONCE(sim_attached));

	return simple_read_from_buffer(buf, count, ppos, text, len);
}

static const struct file_operations inputs_fops = {
	.owner = THIS_MODULE, .read = inputs_read, .write = inputs_write, .llseek = default_llseek,
};
static const struct file_operations outputs_fops = {
	.owner = THIS_MODULE, .read = outputs_read, .llseek = default_llseek,
};
static const struct file_operations attached_fops = {
	.owner = THIS_MODULE, .read = attached_read, .write = attached_write, .llseek = default_llseek,
};

static int __init sim_init(void)
{
	int ret = comedi_driver_register(&sim_driver);

	if (ret)
		return ret;
	sim_pdev = platform_device_register_simple("keldax_comedi_sim", PLATFORM_DEVID_NONE, NULL, 0);
	if (IS_ERR(sim_pdev)) {
		comedi_driver_unregister(&sim_driver);
		return PTR_ERR(sim_pdev);
	}
	// Needs no attach_lock, as the file that could compete with it is created only below.
	ret = sim_attach();
	if (ret) {
		platform_device_unregister(sim_pdev);
		comedi_driver_unregister(&sim_driver);
		return ret;
	}
	// Results go unchecked, as is usual for debugfs: without it the card still loads, only without
	// its controls.
	sim_dir = debugfs_create_dir("keldax_comedi_sim", NULL);
	debugfs_create_file("inputs", 0600, sim_dir, NULL, &inputs_fops);
	debugfs_create_file("outputs", 0400, sim_dir, NULL, &outputs_fops);
	debugfs_create_file("attached", 0600, sim_dir, NULL, &attached_fops);
	return 0;
}

static void __exit sim_exit(void)
{
	// Goes first, since it waits for running handlers and lets no new ones in; sim_attached can
	// then be read without attach_lock.
	debugfs_remove_recursive(sim_dir);
	// The card may already have been detached through "attached".
	if (sim_attached)
		comedi_auto_unconfig(&sim_pdev->dev);
	platform_device_unregister(sim_pdev);
	comedi_driver_unregister(&sim_driver);
}

module_init(sim_init);
module_exit(sim_exit);
MODULE_DESCRIPTION("A simulated comedi DIO card for the KELDAX VM checks");
MODULE_LICENSE("GPL");
